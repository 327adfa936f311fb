#pragma once

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// Puts every navigation of the window's view before its navigation hook, both
// when the engine asks (frame unknown) and once the top frame has really begun
// a load, which is stopped there when refused; new-window requests go to the
// new-window hook and never make a window; page loads reach the page-load hook.
void attach_navigation_guard(WindowView& window, SignalConnections& connections);

}  // namespace quillora::shell::gtk
