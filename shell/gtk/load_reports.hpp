#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Puts every failed top-frame load before the window's load-failed hook, and
// shows what it answers in place of the engine's error page. With an answer
// limit, a top-frame load that has had no answer by then fails as the
// network's: the engine itself waits for ever.
void attach_load_reports(WebWindow& window);

}  // namespace quillora::shell::gtk
