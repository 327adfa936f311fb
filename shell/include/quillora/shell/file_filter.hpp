#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora::shell {

// The files a file field accepts, as a chooser's filter: MIME types
// ("image/png", "image/*") and name patterns ("*.[Pp][Dd][Ff]").
struct FileFilter {
    std::vector<std::string> mime_types;
    std::vector<std::string> patterns;
    bool empty() const { return mime_types.empty() && patterns.empty(); }
    bool operator==(const FileFilter&) const = default;
};

// What the page said the field accepts (its accept attribute, as the field
// the user activated held it), checked against the MIME types the engine
// passes with the request: the engine drops the extensions (".pdf"), so the
// attribute is taken only when it names every type the engine passes; else
// the engine's types alone.
FileFilter file_field_filter(std::string_view accept, const std::vector<std::string>& engine_mime_types);

// The name pattern of one extension of accept, matching any case ("*.[Pp][Dd][Ff]");
// empty for an extension that is not plain letters, digits and -_+.
std::string extension_pattern(std::string_view extension);

}  // namespace quillora::shell
