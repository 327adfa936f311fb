// The unit tests link no backend: failures are kept here, for the tests to read.
#include "failure_lines.hpp"

#include <string>

namespace quillora::shell {

void log_failure(std::string_view what, std::string_view reason) {
    test::failure_lines().push_back(std::string(what) + ": " + std::string(reason));
}

}  // namespace quillora::shell

namespace quillora::test {

std::vector<std::string>& failure_lines() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace quillora::test
