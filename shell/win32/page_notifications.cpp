#include "page_notifications.hpp"

namespace quillora::shell::win32 {

Result<std::unique_ptr<PageNotifications>> PageNotifications::attach(const AttachedView& view,
                                                                     const WindowSpec& window_spec) {
    std::unique_ptr<PageNotifications> part(new PageNotifications());
    if (window_spec.desktop_notifications) return part;
    Microsoft::WRL::ComPtr<ICoreWebView2_24> view24;
    // An older runtime shows none without the permission, which the hooks refuse.
    if (FAILED(view.view.As(&view24))) return part;
    // Handled and never shown: the page's notification is closed unseen.
    if (auto subscribed = subscribe(
            part->received_, view24, &ICoreWebView2_24::add_NotificationReceived,
            &ICoreWebView2_24::remove_NotificationReceived,
            [](ICoreWebView2NotificationReceivedEventArgs* args) { (void)args->put_Handled(TRUE); },
            "NotificationReceived");
        !subscribed)
        return subscribed.error();
    return part;
}

}  // namespace quillora::shell::win32
