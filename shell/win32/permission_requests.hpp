#pragma once

#include <memory>
#include <vector>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// Each request a page makes goes to the window's permission hooks; the
// runtime keeps no answer of its own. Without hooks every request is refused.
class PermissionRequests {
public:
    static Result<std::unique_ptr<PermissionRequests>> attach(const AttachedView& view, const PermissionHooks& hooks);
    PermissionRequests(const PermissionRequests&) = delete;
    PermissionRequests& operator=(const PermissionRequests&) = delete;
    // A request still waiting for its question is refused: its page goes with the view.
    ~PermissionRequests();

private:
    class Waiting;
    PermissionRequests(const AttachedView& view, const PermissionHooks& hooks) : view_(view.view), hooks_(hooks) {}
    void requested(ICoreWebView2PermissionRequestedEventArgs* args);

    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    const PermissionHooks& hooks_;
    std::vector<std::weak_ptr<Waiting>> waiting_;
    EventRegistration requested_;
};

PermissionKind permission_kind(COREWEBVIEW2_PERMISSION_KIND kind);

}  // namespace quillora::shell::win32
