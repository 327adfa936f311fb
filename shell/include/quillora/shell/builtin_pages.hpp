#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora::shell {

// Where this shell serves the built-in pages: only under its own scheme, never
// over http(s), so no web host stands for them.
inline constexpr char builtin_pages_scheme[] = "quillora";
inline constexpr char builtin_pages_host[] = "localhost";
inline constexpr std::optional<std::string_view> builtin_pages_web_host = std::nullopt;

// "quillora://localhost", the origin the engine reports for the built-in pages.
std::string builtin_pages_origin();

// The address of the built-in file at path ("/index.html").
std::string builtin_page_address(std::string_view path);

struct ServedFile {
    std::string content_type;
    std::string body;
};

// The built-in file at an exact path ("/index.html"), decompressed. Nothing for
// an unknown path or for data that does not decompress.
std::optional<ServedFile> serve_builtin_page(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace quillora::shell
