#pragma once

// Text from outside read character by character, as strict UTF-8: no
// overlong forms, no surrogates, nothing past U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::shell {

struct CodePoint {
    char32_t value;
    std::size_t length;  // of its encoding, in bytes
};

// The character the text begins with; none when its encoding is broken or cut short.
std::optional<CodePoint> first_code_point(std::string_view text);

// A scalar value (no surrogate, at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t value);

bool is_valid_utf8(std::string_view text);

// True when the text holds a character outside Unicode's White_Space set.
// A byte that is not valid UTF-8 counts as visible.
bool has_visible_text(std::string_view text);

}  // namespace quillora::shell
