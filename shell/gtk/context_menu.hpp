#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// The engine's context menu without the inspector, and with its "open in a new
// window" items handing their address to the window's new-window hook instead.
void attach_context_menu(WebWindow& window);

}  // namespace quillora::shell::gtk
