#include "download_name.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quillora {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<CodePoint> decode_utf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return CodePoint{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return CodePoint{value, length};
}

std::optional<std::vector<CodePoint>> decode_all(std::string_view text) {
    std::vector<CodePoint> out;
    while (!text.empty()) {
        const auto next = decode_utf8(text);
        if (!next) return std::nullopt;
        out.push_back(*next);
        text.remove_prefix(next->length);
    }
    return out;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    constexpr std::array<char32_t, 9> singles = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    if (std::find(singles.begin(), singles.end(), c) != singles.end()) return true;
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
}

bool could_leave_folder(std::string_view name) {
    if (name == "." || name == "..") return true;
    if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos) return true;
    constexpr auto native = static_cast<char>(std::filesystem::path::preferred_separator);
    return name.find(native) != std::string_view::npos;
}

}  // namespace

std::string download_file_name(const std::filesystem::path& proposed) {
    const std::string name = proposed.filename().string();
    const auto characters = decode_all(name);
    if (name.empty() || !characters) return std::string(default_download_name);
    if (std::all_of(characters->begin(), characters->end(), [](CodePoint c) { return is_white_space(c.value); }))
        return std::string(default_download_name);
    if (could_leave_folder(name)) return std::string(default_download_name);
    return name;
}

FileNameParts split_file_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered_file_name(std::string_view name, int number) {
    const auto [stem, extension] = split_file_name(name);
    std::string out(stem);
    out += " (";
    out += std::to_string(number);
    out += ')';
    out += extension;
    return out;
}

std::filesystem::path download_folder(const shell::Result<std::filesystem::path>& downloads_folder,
                                      const std::filesystem::path& proposed) {
    if (downloads_folder) return downloads_folder.value();
    return proposed.parent_path();
}

DownloadDestination choose_download_destination(const std::filesystem::path& folder, std::string_view name,
                                                const PathProbe& probe) {
    const auto plain = folder / std::string(name);
    if (probe(plain) == PathState::Free) return {plain, DestinationKind::FreeName};
    for (int number = 2; number <= last_download_number; ++number) {
        auto candidate = folder / numbered_file_name(name, number);
        if (probe(candidate) == PathState::Free) return {std::move(candidate), DestinationKind::FreeName};
    }
    return {plain, DestinationKind::AllTaken};
}

}  // namespace quillora
