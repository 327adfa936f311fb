#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

class WindowHost;

// Serves the built-in pages from memory under quillora://localhost/, and each
// window's own document at its address, to that window alone.
void register_builtin_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> pages, WindowHost& host);

}  // namespace quillora::shell::gtk
