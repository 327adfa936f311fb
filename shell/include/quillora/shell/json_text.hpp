#pragma once

#include <string>
#include <string_view>

namespace quillora::shell {

// The text as one JSON string, which is also a JavaScript string literal.
// Bytes that are not UTF-8 become U+FFFD, so that any text can be written.
std::string json_string(std::string_view text);

}  // namespace quillora::shell
