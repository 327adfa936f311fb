#pragma once

#include <webkit2/webkit2.h>

namespace quillora::shell::gtk {

// Answers the view's print requests (window.print()) with a print dialog that
// never runs a main loop of its own: every other window, and every other
// print dialog, stays usable while it is open.
void attach_print_dialog(WebKitWebView* view);

}  // namespace quillora::shell::gtk
