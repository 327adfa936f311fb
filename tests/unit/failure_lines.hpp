#pragma once

#include <string>
#include <vector>

#include "quillora/shell/failure_log.hpp"

namespace quillora::test {

// What the code under test logged as failures, oldest first.
std::vector<std::string>& failure_lines();

}  // namespace quillora::test
