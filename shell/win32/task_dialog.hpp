#pragma once

// The program's questions and notices as task dialogs: the one place their
// common settings are made.

#include <windows.h>
#include <commctrl.h>

#include <span>

namespace quillora::shell::win32 {

struct TaskDialog {
    HWND owner = nullptr;  // centred over it and modal to it alone, when given
    const wchar_t* title = L"";
    PCWSTR icon = TD_INFORMATION_ICON;
    const wchar_t* instruction = nullptr;  // the large first line, when there is one
    const wchar_t* content = L"";
    // None: a lone OK button. Escape and the close box answer IDCANCEL, which a
    // button may carry too.
    std::span<const TASKDIALOG_BUTTON> buttons;
    int default_button = 0;
    PFTASKDIALOGCALLBACK callback = nullptr;
    LONG_PTR callback_data = 0;
};

// Blocks until answered: the button pressed, or `unshown` when the system
// could not show the dialog.
int ask(const TaskDialog& dialog, int unshown);

}  // namespace quillora::shell::win32
