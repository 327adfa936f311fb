#include "navigation_guard.hpp"

#include "co_text.hpp"

namespace quillora::shell::win32 {

Result<std::unique_ptr<NavigationGuard>> NavigationGuard::attach(const AttachedView& view,
                                                                 const WindowSpec& window_spec) {
    std::unique_ptr<NavigationGuard> part(new NavigationGuard(window_spec));
    auto* raw = part.get();
    if (auto subscribed = subscribe(
            part->starting_, view.view, &ICoreWebView2::add_NavigationStarting,
            &ICoreWebView2::remove_NavigationStarting,
            [raw](ICoreWebView2NavigationStartingEventArgs* args) { raw->decide(args, FrameScope::TopFrame); },
            "NavigationStarting");
        !subscribed)
        return subscribed.error();
    // The runtime names no frame here; Unknown is what the hook is told of a
    // frame inside the page on the other desktop too.
    if (auto subscribed = subscribe(
            part->frame_starting_, view.view, &ICoreWebView2::add_FrameNavigationStarting,
            &ICoreWebView2::remove_FrameNavigationStarting,
            [raw](ICoreWebView2NavigationStartingEventArgs* args) { raw->decide(args, FrameScope::Unknown); },
            "FrameNavigationStarting");
        !subscribed)
        return subscribed.error();
    if (auto subscribed = subscribe(part->new_window_, view.view, &ICoreWebView2::add_NewWindowRequested,
                                    &ICoreWebView2::remove_NewWindowRequested, raw, &NavigationGuard::hand_over,
                                    "NewWindowRequested");
        !subscribed)
        return subscribed.error();
    return part;
}

void NavigationGuard::decide(ICoreWebView2NavigationStartingEventArgs* args, FrameScope scope) {
    if (!window_spec_.navigation) return;
    CoText uri;
    BOOL user = FALSE;
    UINT64 id = 0;
    (void)args->get_IsUserInitiated(&user);
    (void)args->get_NavigationId(&id);
    const auto url = SUCCEEDED(args->get_Uri(uri.out())) ? split_url(uri.utf8()) : std::nullopt;
    const bool load =
        url && window_spec_.navigation(NavigationRequest{*url, scope, user != FALSE}) == NavigationVerdict::Load;
    if (load) return;
    (void)args->put_Cancel(TRUE);
    if (scope == FrameScope::TopFrame) refused_.insert(id);
}

void NavigationGuard::hand_over(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Handled with no new view: nothing opens, whatever the hook does.
    (void)args->put_Handled(TRUE);
    if (!window_spec_.new_window) return;
    CoText uri;
    if (FAILED(args->get_Uri(uri.out()))) return;
    if (auto url = split_url(uri.utf8())) window_spec_.new_window(NewWindowRequest{std::move(*url)});
}

}  // namespace quillora::shell::win32
