#include <windows.h>

#include "quillora/shell/program_entry.hpp"

// The Unicode entry of a GUI program: the program reads its own arguments, if
// ever, through the W functions.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { quillora::shell::program_entry(); }
