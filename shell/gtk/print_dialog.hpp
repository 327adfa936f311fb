#pragma once

#include <webkit2/webkit2.h>

namespace quillora::shell::gtk {

// A print dialog for the view's page that never runs a main loop of its own:
// every other window, and every other print dialog, stays usable while it is
// open. A view has one at a time; asked again, it comes to the front.
void show_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation);

// Answers the page's own print requests (window.print()) the same way.
void attach_print_dialog(WebKitWebView* view);

}  // namespace quillora::shell::gtk
