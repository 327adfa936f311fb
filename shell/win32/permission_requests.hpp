#pragma once

#include <memory>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// Each request a page makes goes to the window's permission hooks; the
// runtime keeps no answer of its own. Without hooks every request is refused.
class PermissionRequests {
public:
    static Result<std::unique_ptr<PermissionRequests>> attach(const AttachedView& view, const PermissionHooks& hooks);

private:
    PermissionRequests(const AttachedView& view, const PermissionHooks& hooks) : view_(view.view), hooks_(hooks) {}
    void requested(ICoreWebView2PermissionRequestedEventArgs* args);

    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    const PermissionHooks& hooks_;
    EventRegistration requested_;
};

PermissionKind permission_kind(COREWEBVIEW2_PERMISSION_KIND kind);

}  // namespace quillora::shell::win32
