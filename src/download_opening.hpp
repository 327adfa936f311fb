#pragma once

// What to show once a download is saved. Handing code to the default handler
// can run it, so for code the user is shown the folder instead.

#include <optional>
#include <string_view>

namespace quillora {

enum class OpenAfterDownload { File, Folder };

// content_type: the MIME type the default-handler lookup goes by, or none
// when it could not be told.
OpenAfterDownload what_to_open(std::optional<std::string_view> content_type);

}  // namespace quillora
