#include "permission_requests.hpp"

#include <utility>

#include "co_text.hpp"
#include "quillora/shell/request_address.hpp"

namespace quillora::shell::win32 {

PermissionKind permission_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return PermissionKind::Microphone;
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return PermissionKind::Camera;
        case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return PermissionKind::Geolocation;
        case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionKind::Notifications;
        case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: return PermissionKind::ClipboardRead;
        default: return PermissionKind::Other;
    }
}

// One request's arguments and deferral, answered once: by the program, or with
// a no when the view goes first. Released once answered, so that nothing of the
// runtime's is held by a question that outlives its view.
class PermissionRequests::Waiting {
public:
    Waiting(Microsoft::WRL::ComPtr<ICoreWebView2PermissionRequestedEventArgs> args,
            Microsoft::WRL::ComPtr<ICoreWebView2Deferral> deferral)
        : args_(std::move(args)), deferral_(std::move(deferral)) {}

    void answer(PermissionAnswer answer) {
        if (!deferral_) return;
        (void)args_->put_State(answer == PermissionAnswer::Grant ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                                 : COREWEBVIEW2_PERMISSION_STATE_DENY);
        (void)std::exchange(deferral_, nullptr)->Complete();
        args_.Reset();
    }

private:
    Microsoft::WRL::ComPtr<ICoreWebView2PermissionRequestedEventArgs> args_;
    Microsoft::WRL::ComPtr<ICoreWebView2Deferral> deferral_;
};

PermissionRequests::~PermissionRequests() {
    requested_.release();
    for (const auto& each : waiting_)
        if (const auto waiting = each.lock()) waiting->answer(PermissionAnswer::Deny);
}

Result<std::unique_ptr<PermissionRequests>> PermissionRequests::attach(const AttachedView& view,
                                                                       const PermissionHooks& hooks) {
    std::unique_ptr<PermissionRequests> part(new PermissionRequests(view, hooks));
    if (auto subscribed = subscribe(part->requested_, view.view, &ICoreWebView2::add_PermissionRequested,
                                    &ICoreWebView2::remove_PermissionRequested, part.get(),
                                    &PermissionRequests::requested, "PermissionRequested");
        !subscribed)
        return subscribed.error();
    return part;
}

void PermissionRequests::requested(ICoreWebView2PermissionRequestedEventArgs* args) {
    // The program keeps the answers; one the runtime kept would outlive their forgetting.
    Microsoft::WRL::ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args3;
    if (SUCCEEDED(Microsoft::WRL::ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args).As(&args3)))
        (void)args3->put_SavesInProfile(FALSE);
    if (!hooks_) {
        (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return;
    }
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    (void)args->get_PermissionKind(&kind);
    CoText page;
    CoText frame;
    (void)view_->get_Source(page.out());
    (void)args->get_Uri(frame.out());
    PermissionRequest facts;
    facts.kind = permission_kind(kind);
    facts.origin = site_origin_of(page.utf8());
    // The runtime names the asking frame: another site's frame is told apart exactly.
    facts.other_site_frame = site_origin_of(frame.utf8()) != facts.origin;

    Microsoft::WRL::ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(&deferral))) {
        (void)args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return;
    }
    // The page waits for the answer; its question may outlive the view.
    auto waiting = std::make_shared<Waiting>(Microsoft::WRL::ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args),
                                             std::move(deferral));
    std::erase_if(waiting_, [](const std::weak_ptr<Waiting>& each) { return each.expired(); });
    waiting_.push_back(waiting);
    hooks_.request(facts, [waiting](PermissionAnswer answer) { waiting->answer(answer); });
}

}  // namespace quillora::shell::win32
