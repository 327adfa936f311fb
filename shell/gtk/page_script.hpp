#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {

// A script of the program's own in every frame of the view's pages, at
// document start, in a script world of its own that pages cannot reach; it
// tells the shell through `handler`, a message handler of that world alone,
// and each message's value reaches on_message, connected through `connections`.
// False, and no script added, when the engine refused the handler.
bool add_page_script(WebKitWebView* view, SignalConnections& connections, const char* world, const char* handler,
                     const char* script, std::function<void(JSCValue*)> on_message);

// The text of a string value; empty for anything else.
std::string jsc_string(JSCValue* value);

}  // namespace quillora::shell::gtk
