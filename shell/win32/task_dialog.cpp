#include "task_dialog.hpp"

#include "quillora/shell/failure_log.hpp"

namespace quillora::shell::win32 {
namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The common controls are loaded with the first dialog, not at start, where
// loading them costs every start time and memory. By its bare name, as the
// import table would: the manifest's dependency then makes it version 6, the
// only one with task dialogs.
TaskDialogIndirectFunction task_dialog_function() {
    static const auto function = [] {
        HMODULE controls = LoadLibraryW(L"comctl32.dll");
        const auto found = controls ? reinterpret_cast<TaskDialogIndirectFunction>(
                                          reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                                    : nullptr;
        if (!found) log_failure("no dialog can be shown", "comctl32.dll has no TaskDialogIndirect");
        return found;
    }();
    return function;
}

}  // namespace

int ask(const TaskDialog& dialog, int unshown) {
    const auto show = task_dialog_function();
    if (!show) return unshown;
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = dialog.owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | (dialog.owner ? TDF_POSITION_RELATIVE_TO_WINDOW : 0);
    config.pszWindowTitle = dialog.title;
    config.pszMainIcon = dialog.icon;
    config.pszMainInstruction = dialog.instruction;
    config.pszContent = dialog.content;
    if (dialog.buttons.empty()) {
        config.dwCommonButtons = TDCBF_OK_BUTTON;
    } else {
        config.cButtons = static_cast<UINT>(dialog.buttons.size());
        config.pButtons = dialog.buttons.data();
        config.nDefaultButton = dialog.default_button;
    }
    config.pfCallback = dialog.callback;
    config.lpCallbackData = dialog.callback_data;
    int pressed = 0;
    if (FAILED(show(&config, &pressed, nullptr, nullptr))) return unshown;
    return pressed;
}

}  // namespace quillora::shell::win32
