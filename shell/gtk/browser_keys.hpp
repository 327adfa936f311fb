#pragma once

#include "quillora/shell/browser_keys.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {

KeyChord key_chord(const GdkEventKey* event);

// Does what the action says in that window; false when there was nothing to
// do, so the key goes on.
bool run_browser_action(WebWindow& window, BrowserAction action);

// The window's browser keys, each acted on only once the page has let it pass,
// and the mouse's back and forward buttons.
void attach_browser_keys(WebWindow& window);

}  // namespace quillora::shell::gtk
