#include "quillora/shell/user_folders.hpp"

#include <algorithm>

namespace quillora::shell {
namespace {

bool has_no_dot_steps(const std::filesystem::path& path) {
    return std::ranges::none_of(path, [](const std::filesystem::path& step) { return step == "." || step == ".."; });
}

// "/home/u/" and "/home/u" alike.
std::filesystem::path normal_form(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

// Lexical: no step of named is looked up on the disk here.
bool strictly_inside(const std::filesystem::path& named, const std::filesystem::path& home) {
    auto [home_end, named_at] = std::ranges::mismatch(home, named);
    if (home_end != home.end()) return false;
    return named_at != named.end();
}

}  // namespace

std::optional<std::filesystem::path> user_folder_to_make(const std::filesystem::path& named,
                                                         const std::filesystem::path& home) {
    if (!named.is_absolute() || !home.is_absolute() || !has_no_dot_steps(named) || !has_no_dot_steps(home))
        return std::nullopt;
    const auto folder = normal_form(named);
    const auto home_folder = normal_form(home);
    if (home_folder == home_folder.root_path()) return std::nullopt;
    if (!strictly_inside(folder, home_folder)) return std::nullopt;
    return folder;
}

}  // namespace quillora::shell
