#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Ctrl with plus, minus and 0, and Ctrl with the wheel, step the view's zoom
// through the browsers' usual levels.
void attach_zoom_shortcuts(WebWindow& window);

}  // namespace quillora::shell::gtk
