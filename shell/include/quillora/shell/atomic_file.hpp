#pragma once

#include <filesystem>
#include <string_view>

#include "quillora/shell/result.hpp"

namespace quillora::shell {

// Temporary file "<file>.XXXXXX" in the same folder (made if missing), flushed,
// then renamed over the old one: a reader finds the old text or the new, whole.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view text);

}  // namespace quillora::shell
