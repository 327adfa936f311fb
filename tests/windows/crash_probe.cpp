// Starts the log and the crash dumps as Quillora.exe does, logs a failure that
// names an address, and then crashes as asked:
//   crash_probe main | worker | overflow | uncaught
#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <thread>

#include "quillora/shell/failure_log.hpp"
#include "support_files.hpp"

namespace {

int* volatile nowhere = nullptr;
volatile int deepest = -1;

void write_nowhere() { *nowhere = 1; }

// Each frame keeps a buffer the compiler cannot drop, so the stack runs out.
int overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest) return 0;
    return overflow(depth + 1) + frame[0];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace quillora::shell::win32;
    using quillora::shell::log_failure;
    if (argc != 2) return 2;
    start_support_files(QUILLORA_APPLICATION_ID, QUILLORA_VERSION);
    log_failure("the probe cannot load https://h.example/conta?token=segredo#pagina", "E_ABORT");
    const std::wstring_view how = argv[1];
    if (how == L"main") {
        write_nowhere();
    } else if (how == L"worker") {
        std::thread(write_nowhere).join();
    } else if (how == L"overflow") {
        return overflow(0);
    } else if (how == L"uncaught") {
        std::thread([] { throw std::length_error("too long for https://h.example/a?senha=segredo"); }).join();
    }
    return 2;
}
