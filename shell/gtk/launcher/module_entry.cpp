#include "quillora/shell/program_entry.hpp"

// What the launcher looks up in the module once it knows that this process is
// to be the program rather than hand over to a running one.
extern "C" [[gnu::visibility("default")]] void quillora_window_main() { quillora::shell::program_entry(); }
