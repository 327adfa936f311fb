#pragma once

#include <webkit2/webkit2.h>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

class WindowHost;

// quillora-ipc://localhost/<command>: carries each call with the engine's
// Origin and the calling window's label to the program's command handler.
void register_command_bridge(WebKitWebContext* context, WindowHost& host);

// window.__QUILLORA_IPC__.invoke in every frame of the view's pages; a call
// that fails before it reaches the handler is rejected in the program's words.
void add_bridge_script(WebKitUserContentManager* content, const BridgePageTexts& texts);

}  // namespace quillora::shell::gtk
