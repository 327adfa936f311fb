#include "quillora/shell/text_shortening.hpp"

#include <vector>

namespace quillora::shell {
namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// The length of the UTF-8 sequence at text[at], or 1 for a byte that begins none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

char32_t code_point(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default: return byte(0);
    }
}

// Accents and other marks that belong to the character before them.
bool is_combining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

// Where each character begins, and the text's end: a character is a code
// point with the marks that follow it.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequence_length(text, at);
        if (starts.empty() || !is_combining(code_point(text.substr(at, length)))) starts.push_back(at);
        at += length;
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string shorten_in_middle(std::string_view text, std::size_t width) {
    const auto starts = character_starts(text);
    const std::size_t count = starts.size() - 1;
    if (count <= width) return std::string(text);
    if (width == 0) return {};
    if (width == 1) return std::string(ellipsis);
    const std::size_t kept = width - 1;
    // The beginning gets the odd character: it names the site.
    const std::size_t head = (kept + 1) / 2;
    const std::size_t tail = kept - head;
    std::string shortened(text.substr(0, starts[head]));
    shortened += ellipsis;
    shortened += text.substr(starts[count - tail]);
    return shortened;
}

}  // namespace quillora::shell
