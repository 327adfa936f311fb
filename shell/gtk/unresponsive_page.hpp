#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Asks the window's user, in a message dialog over that window alone, whether to
// wait for a page that stopped answering or reload it with a new renderer. The
// engine tells when its renderer has left input unanswered for a few seconds.
void attach_unresponsive_page(WebWindow& window);

}  // namespace quillora::shell::gtk
