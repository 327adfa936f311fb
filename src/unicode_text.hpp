#pragma once

// Text from outside read character by character, as strict UTF-8: no
// overlong forms, no surrogates, nothing past U+10FFFF.

#include <string_view>

namespace quillora {

bool is_valid_utf8(std::string_view text);

// True when the text holds a character outside Unicode's White_Space set.
// A byte that is not valid UTF-8 counts as visible.
bool has_visible_text(std::string_view text);

}  // namespace quillora
