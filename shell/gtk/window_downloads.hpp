#pragma once

#include <webkit2/webkit2.h>

#include "quillora/shell/hooks.hpp"

namespace quillora::shell::gtk {

// Puts a download the engine started in one of our views before the window's
// download hooks. They are copied into the download, so its end is still
// reported when the window has gone.
void attach_download(const DownloadHooks& hooks, WebKitDownload* download);

}  // namespace quillora::shell::gtk
