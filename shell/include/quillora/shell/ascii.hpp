#pragma once

#include <string>
#include <string_view>

namespace quillora::shell {

// Lower-cases the ASCII letters only, as schemes, hosts and MIME types are
// compared: no locale, and every other byte (UTF-8 included) stays as it is.
inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace quillora::shell
