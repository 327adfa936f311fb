#include "quillora/shell/failure_log.hpp"

#include <cstdio>

namespace quillora::shell {

void log_failure(std::string_view what, std::string_view reason) {
    std::fprintf(stderr, "quillora: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(reason.size()), reason.data());
}

}  // namespace quillora::shell
