#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// The system's file chooser for the page's file fields, with the filter of
// everything the field accepts: the engine's own hands the chooser the MIME
// types of accept and drops its extensions, so a field for ".pdf" hid every PDF.
void attach_file_chooser(WebWindow& window);

}  // namespace quillora::shell::gtk
