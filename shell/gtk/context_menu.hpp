#pragma once

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// The engine's context menu without the inspector, and with its "open in a new
// window" items handing their address to the window's new-window hook instead.
void attach_context_menu(WindowView& window, SignalConnections& connections);

}  // namespace quillora::shell::gtk
