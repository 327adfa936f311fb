#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora::shell {

struct ServedFile {
    std::string content_type;
    std::string body;
};

// The built-in file at an exact path ("/index.html"), decompressed. Nothing for
// an unknown path or for data that does not decompress.
std::optional<ServedFile> serve_builtin_page(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace quillora::shell
