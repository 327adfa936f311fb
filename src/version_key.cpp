#include "version_key.hpp"

#include <charconv>

namespace quillora {
namespace {

constexpr std::size_t counted_pieces = 3;

std::uint64_t piece_value(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    // from_chars takes no sign of its own for unsigned types, skips no white
    // space, and reports a value above 64 bits as out of range.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || error != std::errc{} || end != piece.data() + piece.size()) return 0;
    return value;
}

}  // namespace

VersionKey version_key(std::string_view text) {
    VersionKey key;
    while (key.size() < counted_pieces) {
        const auto separator = text.find_first_of(".-");
        key.push_back(piece_value(text.substr(0, separator)));
        if (separator == std::string_view::npos) break;
        text.remove_prefix(separator + 1);
    }
    return key;
}

VersionOrder compare_offered_version(std::string_view offered, std::string_view current) {
    // The vector's lexicographic order is exactly the rule: a key that is a
    // proper prefix of the other is the smaller.
    return version_key(offered) > version_key(current) ? VersionOrder::Newer : VersionOrder::NotNewer;
}

}  // namespace quillora
