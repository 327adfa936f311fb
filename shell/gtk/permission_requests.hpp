#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// A window built with permission hooks puts each request and state query
// before them; any other window refuses every request without a question
// and answers every query "denied".
class PermissionRequests {
public:
    static std::unique_ptr<PermissionRequests> attach(WindowView& window);
    PermissionRequests(const PermissionRequests&) = delete;
    PermissionRequests& operator=(const PermissionRequests&) = delete;

private:
    explicit PermissionRequests(WindowView& window) : window_(window) {}
    gboolean request(WebKitPermissionRequest* request);
    void hand_to_hook(GObjectPtr<WebKitPermissionRequest> request, const PermissionRequest& facts);
    bool holds_other_site_frame(const std::optional<SiteOrigin>& page) const;
    void follow_frames();
    void attach_forget_item();
    void forget_answers();

    WindowView& window_;
    // The origins of the frames inside the page, as each frame tells its own.
    std::multiset<std::string> frame_origins_;
    // Tells a frame check that comes back after this part has gone that it is late.
    std::shared_ptr<PermissionRequests*> self_ = std::make_shared<PermissionRequests*>(this);
    SignalConnections connections_;  // last: disconnected before anything above goes
};

// Gives the engine the program's kept notification answers, for the
// renderers it starts from now on.
void tell_notification_permissions(WebKitWebContext* context,
                                   const std::function<NotificationPermissions(const AppHandle&)>& source,
                                   const AppHandle& handle);

}  // namespace quillora::shell::gtk
