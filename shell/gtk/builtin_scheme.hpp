#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

inline constexpr const char* builtin_scheme = "quillora";
inline constexpr const char* builtin_host = "localhost";

// Serves the built-in pages from memory under quillora://localhost/.
void register_builtin_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> pages);

}  // namespace quillora::shell::gtk
