#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

class GtkBackend;

// A window built with permission hooks puts each request and state
// query before them; any other window refuses every request without a
// question and answers every query "denied".
void attach_permission_requests(WebWindow& window);

// Gives the engine the program's kept notification answers, for the
// renderers it starts from now on.
void tell_notification_permissions(GtkBackend& backend);

}  // namespace quillora::shell::gtk
