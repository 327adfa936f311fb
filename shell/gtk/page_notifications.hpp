#pragma once

#include <memory>
#include <vector>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// The page's notifications, shown by the engine on the desktop's notification
// service. In a window that asks for them (the main window), a click brings
// the window to the front and the page hears it; closing the window withdraws
// what it still shows. Any other window shows none.
class PageNotifications {
public:
    static std::unique_ptr<PageNotifications> attach(WindowView& window);
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

private:
    explicit PageNotifications(const WindowView& window) : window_(window) {}
    void follow(WebKitNotification* notification);
    void withdraw_all();

    const WindowView& window_;
    std::vector<GObjectPtr<WebKitNotification>> shown_;  // shown and not closed yet
    // The notification outlives the window easily (the desktop keeps it): its
    // handlers find this part gone then.
    std::shared_ptr<PageNotifications*> self_ = std::make_shared<PageNotifications*>(this);
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
