#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "support_log.hpp"

namespace quillora::shell::win32 {

// One line for a failure the user is not shown but a support person needs to
// see: on standard error, which a GUI program has only when started from a
// console or a test, and in the program's log. Addresses lose their private parts.
inline void log_failure(std::string_view what, std::string_view reason) {
    const std::string line = without_private_address_parts(what) + ": " + without_private_address_parts(reason);
    std::fprintf(stderr, "quillora: %s\n", line.c_str());
    write_support_line(line);
}

}  // namespace quillora::shell::win32
