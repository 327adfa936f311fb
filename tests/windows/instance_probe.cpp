// The single-instance guard as the program claims it, for the hand-over test:
//   instance_probe APPLICATION_ID HOLD_MS [ARGUMENTS...]
// prints "primary" and then each hand-over it is given while it holds the
// instance for HOLD_MS, or "handed-over" when another instance took this start.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "instance_guard.hpp"

namespace {

void print_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: instance_probe APPLICATION_ID HOLD_MS [ARGUMENTS...]\n", stderr);
        return 2;
    }
    using namespace quillora::shell::win32;
    using quillora::shell::Handover;
    InstanceGuard guard(argv[1], GetModuleHandleW(nullptr));
    const auto claimed = guard.claim(this_process_start(), [](Handover handover) {
        print_line("from " + handover.working_directory);
        for (const auto& argument : handover.arguments) print_line("argument " + argument);
        print_line("end");
    });
    if (!claimed) {
        print_line("error " + claimed.error().description);
        return 1;
    }
    if (claimed.value() == InstanceClaim::HandedOver) {
        print_line("handed-over");
        return 0;
    }
    print_line("primary");
    SetTimer(nullptr, 0, static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)), nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) break;
        DispatchMessageW(&message);
    }
    return 0;
}
