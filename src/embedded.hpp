#pragma once

// Files compiled into the executable at build time.

#include <cstdint>
#include <span>

#include "quillora/shell/application.hpp"

namespace quillora::embedded {

// The contents of ui/, Brotli-compressed, keyed "/index.html" and so on.
std::span<const shell::EmbeddedFile> builtin_pages();

// The program's icon as PNG images of 16, 24, 32, 48, 64 and 256 pixels.
std::span<const std::span<const std::uint8_t>> window_icons();

}  // namespace quillora::embedded
