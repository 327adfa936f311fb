#include "quillora/shell/failure_log.hpp"

#include <cstdio>
#include <string>

#include "support_log.hpp"

namespace quillora::shell {

// Standard error is there only when started from a console or a test; the log always.
void log_failure(std::string_view what, std::string_view reason) {
    using win32::without_private_address_parts;
    const std::string line = without_private_address_parts(what) + ": " + without_private_address_parts(reason);
    std::fprintf(stderr, "quillora: %s\n", line.c_str());
    win32::write_support_line(line);
}

}  // namespace quillora::shell
