#pragma once

#include <optional>
#include <string>

#include "quillora/shell/result.hpp"

namespace quillora::shell::win32 {

// The installed runtime's version; none when there is none, or one too old
// for the program's schemes.
std::optional<std::string> available_runtime_version();

// Asks the user to install the runtime, opening its download page on request,
// and gives the failure the build ends with.
Error runtime_missing();

}  // namespace quillora::shell::win32
