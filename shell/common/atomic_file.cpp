#include "quillora/shell/atomic_file.hpp"

#include <algorithm>
#include <string>

#include "atomic_file_system.hpp"

namespace quillora::shell {
namespace {

constexpr std::size_t random_part = 6;

// What mkstemp makes of the six X: letters and digits.
bool has_temporary_name(const std::u8string& name, const std::u8string& file_name) {
    if (name.size() != file_name.size() + 1 + random_part || !name.starts_with(file_name) ||
        name[file_name.size()] != u8'.')
        return false;
    return std::all_of(name.end() - random_part, name.end(), [](char8_t c) {
        return (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || (c >= u8'0' && c <= u8'9');
    });
}

}  // namespace

std::size_t remove_unfinished_writes(const std::filesystem::path& file) {
    const std::u8string file_name = file.filename().u8string();
    if (file_name.empty()) return 0;
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (has_temporary_name(it->path().filename().u8string(), file_name) && detail::looks_like_own_temporary(*it) &&
            std::filesystem::remove(it->path(), ignored))
            ++removed;
    }
    return removed;
}

}  // namespace quillora::shell
