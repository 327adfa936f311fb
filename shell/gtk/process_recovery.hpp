#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Restarts the window's renderer on its first address when it dies, a few
// times; after that shows the window's renderer-lost panel, if it has one.
void attach_process_recovery(WebWindow& window);

// The same, for an engine process the window shares with others (the network
// process): its page lives on but can no longer reach anything. The window's
// renderer is replaced as well. Counts against the same allowance of restarts.
void recover_from_lost_engine_process(WebWindow& window);

}  // namespace quillora::shell::gtk
