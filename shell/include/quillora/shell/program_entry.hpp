#pragma once

namespace quillora::shell {

// The program, defined by it and called by the backend's process entry once
// this process is to be the program. It never returns: the process ends inside it.
[[noreturn]] void program_entry();

}  // namespace quillora::shell
