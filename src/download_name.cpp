#include "download_name.hpp"

#include "quillora/shell/path_text.hpp"
#include "quillora/shell/unicode_text.hpp"

namespace quillora {
namespace {

bool could_leave_folder(std::string_view name) {
    if (name == "." || name == "..") return true;
    if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos) return true;
    constexpr auto native = static_cast<char>(std::filesystem::path::preferred_separator);
    return name.find(native) != std::string_view::npos;
}

}  // namespace

std::string download_file_name(const std::filesystem::path& proposed) {
    const auto text = shell::utf8_from_path(proposed.filename());
    if (!text) return std::string(default_download_name);
    const std::string& name = *text;
    if (name.empty() || !shell::is_valid_utf8(name) || !shell::has_visible_text(name))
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
    const auto plain = folder / shell::path_from_utf8(name);
    if (probe(plain) == PathState::Free) return {plain, DestinationKind::FreeName};
    for (int number = 2; number <= last_download_number; ++number) {
        auto candidate = folder / shell::path_from_utf8(numbered_file_name(name, number));
        if (probe(candidate) == PathState::Free) return {std::move(candidate), DestinationKind::FreeName};
    }
    return {plain, DestinationKind::AllTaken};
}

}  // namespace quillora
