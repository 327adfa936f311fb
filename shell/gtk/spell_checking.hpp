#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Before the first web view. Costs nothing until the dictionaries load.
void enable_spell_checking(WebKitWebContext* context);

// Loads the configured dictionaries the first time the user types into the
// page or clicks into an editable field: a Brazilian Portuguese dictionary takes a
// third of a second and tens of megabytes, which a start need not pay.
void attach_spell_checking(WebWindow& window);

}  // namespace quillora::shell::gtk
