#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Restarts the window's renderer on its first address when it dies, a few
// times; after that shows the window's renderer-lost panel, if it has one.
void attach_renderer_recovery(WebWindow& window);

}  // namespace quillora::shell::gtk
