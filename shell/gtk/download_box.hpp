#pragma once

#include <optional>

#include "quillora/shell/download_activity.hpp"

namespace quillora::shell::gtk {

struct WebWindow;

// A small box at the bottom-right of the window while its downloads run:
// what they are, how far, a bar. Made hidden; only for a window whose WindowSpec
// words it.
void attach_download_box(WebWindow& window);

// None hides it.
void show_download_activity(WebWindow& window, const std::optional<DownloadActivity>& activity);

}  // namespace quillora::shell::gtk
