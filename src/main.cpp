#include "start_up.hpp"

// Called by the program's entry (shell/gtk/launcher) once it knows that this
// process is to be the program rather than hand over to a running one.
extern "C" [[gnu::visibility("default")]] void quillora_window_main() { quillora::start_up(); }
