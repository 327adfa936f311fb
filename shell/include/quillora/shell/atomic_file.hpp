#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "quillora/shell/result.hpp"

namespace quillora::shell {

// Temporary file "<file>.XXXXXX" in the same folder (made if missing), written
// through to the disk, then put in the old one's place in one step: a reader
// finds the old text or the new, whole.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view text);

// Removes the temporary files of writes that never finished (the program
// killed in the middle): "<file name>.XXXXXX" beside the file, made the way
// the writer makes them. Returns how many.
std::size_t remove_unfinished_writes(const std::filesystem::path& file);

enum class NewFile { Made, AlreadyThere, Failed };

// An empty file made here or not at all, in one step: two callers at the same
// moment never both make it. A link or anything else of that name counts as there.
NewFile create_new_file(const std::filesystem::path& file);

}  // namespace quillora::shell
