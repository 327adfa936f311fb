#include <windows.h>

#include "quillora/shell/program_entry.hpp"
#include "support_files.hpp"

// The Unicode entry of a GUI program: the program reads its own arguments, if
// ever, through the W functions.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything that could crash or fail.
    quillora::shell::win32::start_support_files(QUILLORA_APPLICATION_ID, QUILLORA_VERSION);
    quillora::shell::program_entry();
}
