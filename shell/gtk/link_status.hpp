#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// The address of the link under the pointer, in a small box at the bottom-left
// of the view, as browsers show it; on the right while the pointer is near the
// left corner, so it never hides what is there.
void attach_link_status(WebWindow& window);

}  // namespace quillora::shell::gtk
