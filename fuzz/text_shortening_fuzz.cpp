// Every link a page holds reaches the link box through shorten_in_middle. Any
// text and width: short text comes back unchanged; longer text becomes a
// beginning of it, "…" and an end of it, valid UTF-8 stays valid, and ASCII
// text has no more characters than the width.
// Input: the width (first byte), then the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillora/shell/text_shortening.hpp"

using quillora::fuzz::require;

namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (b < 0x80) { length = 1; c = b; }
        else if (b >= 0xC2 && b <= 0xDF) { length = 2; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { length = 3; c = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { length = 4; c = b & 0x07; }
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t width = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string shortened = quillora::shell::shorten_in_middle(text, width);

    if (shortened == text) return 0;
    require(shortened.size() < text.size() + ellipsis.size(), "shortened text is shorter");
    if (width == 0) {
        require(shortened.empty(), "no width, no text");
        return 0;
    }
    // The text may hold "…" itself: one of them must be the cut.
    bool cut_found = false;
    for (auto mark = shortened.find(ellipsis); mark != std::string::npos && !cut_found;
         mark = shortened.find(ellipsis, mark + 1)) {
        const std::string_view head = std::string_view(shortened).substr(0, mark);
        const std::string_view tail = std::string_view(shortened).substr(mark + ellipsis.size());
        cut_found = text.starts_with(head) && text.ends_with(tail) && head.size() + tail.size() < text.size();
    }
    require(cut_found, "a beginning and an end of the text around an ellipsis");
    if (valid_utf8(text)) require(valid_utf8(shortened), "valid UTF-8 stays valid");
    // A letter keeps its accents whatever the width, so only text without any has
    // its characters counted here.
    if (ascii(text)) require(code_points(shortened) <= width, "no more characters than the width");
    return 0;
}
