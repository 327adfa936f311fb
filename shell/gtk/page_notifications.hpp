#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// The page's notifications, shown by the engine on the desktop's notification
// service. In a window that asks for them (the main window), a click brings
// the window to the front and the page hears it; closing the window withdraws
// what it still shows. Any other window shows none.
void attach_page_notifications(WebWindow& window);

}  // namespace quillora::shell::gtk
