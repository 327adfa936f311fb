#include "page_notifications.hpp"

namespace quillora::shell::win32 {

Result<std::unique_ptr<PageNotifications>> PageNotifications::attach(const AttachedView& view, const WindowSpec& window_spec) {
    std::unique_ptr<PageNotifications> part(new PageNotifications());
    if (window_spec.desktop_notifications) return part;
    Microsoft::WRL::ComPtr<ICoreWebView2_24> view24;
    // An older runtime shows none without the permission, which the hooks refuse.
    if (FAILED(view.view.As(&view24))) return part;
    auto received = subscribe(
        view24, &ICoreWebView2_24::add_NotificationReceived, &ICoreWebView2_24::remove_NotificationReceived,
        [](ICoreWebView2*, ICoreWebView2NotificationReceivedEventArgs* args) {
            // Handled and never shown: the page's notification is closed unseen.
            (void)args->put_Handled(TRUE);
            return S_OK;
        },
        "NotificationReceived");
    if (!received) return received.error();
    part->received_ = std::move(received.value());
    return part;
}

}  // namespace quillora::shell::win32
