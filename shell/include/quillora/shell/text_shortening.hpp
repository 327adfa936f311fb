#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillora::shell {

// Text of at most `width` characters (code points): longer text keeps its
// beginning and its end around one "…", so both a link's site and the file it
// names stay readable. Never splits a UTF-8 sequence, nor a letter from the
// accents that follow it; bytes that are not UTF-8 count one each.
std::string shorten_in_middle(std::string_view text, std::size_t width);

}  // namespace quillora::shell
