#include "quillora/shell/handover.hpp"

#include "quillora/shell/unicode_text.hpp"

namespace quillora::shell {

std::string encode_handover(const Handover& handover) {
    std::string bytes = handover.working_directory;
    bytes.push_back('\0');
    for (const auto& argument : handover.arguments) {
        bytes += argument;
        bytes.push_back('\0');
    }
    return bytes;
}

std::optional<Handover> decode_handover(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
    if (!is_valid_utf8(bytes)) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        fields.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    Handover handover;
    handover.working_directory = std::move(fields.front());
    handover.arguments.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    return handover;
}

}  // namespace quillora::shell
