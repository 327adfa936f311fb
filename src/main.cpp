#include "quillora/shell/program_entry.hpp"
#include "start_up.hpp"

void quillora::shell::program_entry() { quillora::start_up(); }
