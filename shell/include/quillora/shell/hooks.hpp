#pragma once

// What a window tells the program about its web content. Hooks are plain
// functions over plain values; the shell calls them on the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quillora/shell/url.hpp"

namespace quillora::shell {

// The engine does not say which frame a navigation decision is for. The shell
// asks twice: first when the engine asks for a decision (frame unknown), then
// again when the top frame has really started (or been redirected to) a load.
enum class FrameScope { Unknown, TopFrame };

struct NavigationRequest {
    Url url;
    FrameScope scope = FrameScope::Unknown;
    bool user_gesture = false;
};

enum class NavigationVerdict { Load, Refuse };

using NavigationHook = std::function<NavigationVerdict(const NavigationRequest&)>;

// A page asked for a new window: a target="_blank" link, window.open, a
// middle-click or a Ctrl/Shift-click. The shell never makes the window.
struct NewWindowRequest {
    Url url;
};
using NewWindowHook = std::function<void(const NewWindowRequest&)>;

// Whether the engine may write over a file already at the destination: only
// over the empty one the hook made to hold the name, never over the user's.
enum class ExistingDestination { Keep, Replace };

struct DownloadRequest {
    std::filesystem::path proposed;  // the user's Downloads folder and the engine's suggested name
};

// With Keep, the hook has found nothing at the destination: a download that
// fails deletes what is there, so the shell lets it write only where nothing is.
struct DownloadPlacement {
    std::filesystem::path destination;
    ExistingDestination existing = ExistingDestination::Keep;
};

// No placement: there is nowhere to put the file. The download stops before it
// writes anything and ends as failed.
using DownloadRequestedHook = std::function<std::optional<DownloadPlacement>(const DownloadRequest&)>;

struct DownloadOutcome {
    std::optional<std::filesystem::path> written;
    bool success = false;
};

// Once for every download that went on; the engine's own end and failure
// reports are folded into one.
using DownloadFinishedHook = std::function<void(const DownloadOutcome&)>;

// Both or neither: without them the engine's own download handling holds.
struct DownloadHooks {
    DownloadRequestedHook requested;
    DownloadFinishedHook finished;
    explicit operator bool() const { return requested && finished; }
};

// The top frame has finished loading a page, a reload included.
using PageLoadedHook = std::function<void()>;

// Why a top-frame load ended without a page: the network (no name, refused,
// reset, no answer in time, cut before an answer), a TLS handshake or
// certificate that failed, a load stopped on purpose, or one the policy ended
// (a download, a refusal).
enum class LoadFailureKind { Network, Tls, Cancelled, Policy };

struct LoadFailure {
    Url url;  // the address that failed
    LoadFailureKind kind = LoadFailureKind::Network;
    std::optional<Url> shown;  // the history entry the window still shows, if any
};

// What the window loads instead of the engine's error page. With replace_shown
// it takes the place of the shown entry rather than adding one.
struct LoadFailureAnswer {
    std::string address;
    bool replace_shown = false;
    bool operator==(const LoadFailureAnswer&) const = default;
};

// No answer: the engine's own handling holds.
using LoadFailedHook = std::function<std::optional<LoadFailureAnswer>(const LoadFailure&)>;

}  // namespace quillora::shell
