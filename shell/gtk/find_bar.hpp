#pragma once

#include "quillora/shell/find_position.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {

// A find bar above the page, hidden until asked for.
void attach_find_bar(WebWindow& window);

bool find_bar_open(const WebWindow& window);
// Shows the bar with its text selected, searching again for what it holds.
void open_find_bar(WebWindow& window);
void close_find_bar(WebWindow& window);
// False with no match to move to.
bool move_in_find(WebWindow& window, FindMove move);

}  // namespace quillora::shell::gtk
