#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Back and forward through the window's history: Alt with the arrow keys, and
// the mouse's back and forward buttons. The engine itself binds neither.
void attach_history_keys(WebWindow& window);

}  // namespace quillora::shell::gtk
