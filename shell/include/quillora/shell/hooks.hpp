#pragma once

// What a window tells the program about its web content. Hooks are plain
// functions over plain values; the shell calls them on the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

struct DownloadRequested {
    std::string url;
    std::filesystem::path destination;  // proposed by the engine; the hook may replace it
    ExistingDestination existing = ExistingDestination::Keep;
};

struct DownloadFinished {
    std::string url;
    std::optional<std::filesystem::path> written;
    bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// Answer true to let a requested download go on; the finished answer is unused.
using DownloadHook = std::function<bool(DownloadEvent&)>;

enum class PageLoad { Started, Finished };
using PageLoadHook = std::function<void(const Url&, PageLoad)>;

}  // namespace quillora::shell
