#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora::shell {

// Where this shell serves the built-in pages: only under its own scheme, never
// over http(s), so no web host stands for them.
inline constexpr std::string_view builtin_pages_scheme = "quillora";
inline constexpr std::optional<std::string_view> builtin_pages_web_host = std::nullopt;

struct ServedFile {
    std::string content_type;
    std::string body;
};

// The built-in file at an exact path ("/index.html"), decompressed. Nothing for
// an unknown path or for data that does not decompress.
std::optional<ServedFile> serve_builtin_page(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace quillora::shell
