#pragma once

#include <string_view>

namespace quillora::shell {

// One line for a failure the user is not shown but a support person needs to
// see. Each backend writes it where its system keeps such lines: standard
// error, which the desktop's journal keeps, on Linux; standard error and the
// program's own log on Windows, with addresses stripped of their private parts.
void log_failure(std::string_view what, std::string_view reason);

}  // namespace quillora::shell
