#pragma once

// File names as UTF-8 text. A narrow std::filesystem::path is read in the
// system's code page on Windows, so names cross between text and paths here
// only, as UTF-8 on every system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::shell {

std::filesystem::path path_from_utf8(std::string_view text);

// None when the name cannot be told as Unicode text without loss (on Windows,
// a lone surrogate; elsewhere the bytes are returned as they are).
std::optional<std::string> utf8_from_path(const std::filesystem::path& path);

}  // namespace quillora::shell
