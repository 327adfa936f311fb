// The native dialogs as the program shows them, for the dialog test:
//   dialog_probe TITLE MESSAGE ACCEPT DECLINE DEFAULT(accept|decline)
// shows one dialog while the main thread goes on counting timer ticks, then
// prints the answer the callback got on the main thread and the ticks counted.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "facilities.hpp"

namespace {

constexpr UINT run_task = WM_APP + 1;

const char* name_of(quillora::shell::DialogAnswer answer) {
    switch (answer) {
        case quillora::shell::DialogAnswer::Accepted: return "accepted";
        case quillora::shell::DialogAnswer::Declined: return "declined";
        case quillora::shell::DialogAnswer::Dismissed: return "dismissed";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: dialog_probe TITLE MESSAGE ACCEPT DECLINE DEFAULT\n", stderr);
        return 2;
    }
    using namespace quillora::shell;
    const DWORD main_thread = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists from here

    win32::Win32Dialogs dialogs;
    dialogs.answer_through([main_thread](std::function<void()> task) {
        auto* held = new std::function<void()>(std::move(task));
        if (PostThreadMessageW(main_thread, run_task, 0, reinterpret_cast<LPARAM>(held))) return true;
        delete held;
        return false;
    });
    MessageDialog dialog;
    dialog.title = argv[1];
    dialog.message = argv[2];
    dialog.accept_label = argv[3];
    dialog.decline_label = argv[4];
    dialog.kind = DialogKind::Warning;
    dialog.default_answer = std::strcmp(argv[5], "decline") == 0 ? DialogAnswer::Declined : DialogAnswer::Accepted;

    bool answered = false;
    unsigned answers = 0;
    DWORD answered_on = 0;
    DialogAnswer answer = DialogAnswer::Dismissed;
    dialogs.show(dialog, [&](DialogAnswer given) {
        answered = true;
        ++answers;
        answer = given;
        answered_on = GetCurrentThreadId();
    });

    unsigned ticks = 0;
    SetTimer(nullptr, 0, 100, nullptr);
    while (!answered && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) ++ticks;
        if (message.message == run_task) {
            std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(message.lParam));
            (*task)();
        }
        DispatchMessageW(&message);
    }
    std::printf("answer %s\nticks %u\nanswers %u\non_main_thread %s\n", name_of(answer), ticks, answers,
                answered_on == main_thread ? "yes" : "no");
    return 0;
}
