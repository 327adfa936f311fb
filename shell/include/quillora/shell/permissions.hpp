#pragma once

// What a page asks the user for (devices, notifications), as the shell hands
// it to the program: plain values, no toolkit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora::shell {

enum class PermissionKind {
    Notifications,
    Camera,
    Microphone,
    CameraAndMicrophone,
    Geolocation,
    ClipboardRead,
    ScreenSharing,
    PointerLock,
    DeviceInfo,         // the names of the media devices
    MediaKeys,          // encrypted media's key systems
    WebsiteDataAccess,  // a frame's cookies under another site
    Other,
};

// A web origin as the engine reports it. Port 0 is the scheme's own.
struct SiteOrigin {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const SiteOrigin&) const = default;
    auto operator<=>(const SiteOrigin&) const = default;
};

// The engine names the asking frame for no request but a state query: for a
// request, `origin` is the origin of the top-level page, and `other_site_frame`
// tells whether the page holds a frame of another site that may have asked.
struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    std::optional<SiteOrigin> origin;
    bool other_site_frame = false;
};

enum class PermissionAnswer { Grant, Deny };
enum class PermissionState { Granted, Denied, Prompt };

struct NotificationPermissions {
    std::vector<SiteOrigin> allowed;
    std::vector<SiteOrigin> denied;
};

struct PermissionHooks {
    // Answered once, later or at once; the page waits meanwhile.
    std::function<void(const PermissionRequest&, std::function<void(PermissionAnswer)>)> request;
    // A page that asks before it requests (navigator.permissions.query).
    std::function<PermissionState(const PermissionRequest&)> state;
    // The way back: a context-menu item, shown only where the page's origin
    // has answers kept, that forgets them; the page is then loaded afresh.
    std::string forget_label;
    std::function<bool(const SiteOrigin&)> has_answers;
    std::function<void(const SiteOrigin&)> forget;

    explicit operator bool() const { return request && state; }
};

}  // namespace quillora::shell
