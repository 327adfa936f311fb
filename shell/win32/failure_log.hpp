#pragma once

#include <cstdio>
#include <string_view>

namespace quillora::shell::win32 {

// One line on standard error for a failure the user is not shown but a
// support person needs to see.
inline void log_failure(std::string_view what, std::string_view reason) {
    std::fprintf(stderr, "quillora: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(reason.size()), reason.data());
}

}  // namespace quillora::shell::win32
