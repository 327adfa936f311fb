#pragma once

// The engine's helper processes are our children; it tells us about some of
// their deaths but not all, so the shell finds and watches them itself.

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace quillora::shell {

// A live direct child of `parent`, started by any of its threads, that runs
// the program file named `executable` (its last path component). A child
// that has ended but is not yet reaped does not count.
std::optional<pid_t> find_child_running(pid_t parent, std::string_view executable);

}  // namespace quillora::shell
