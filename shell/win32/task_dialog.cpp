#include "task_dialog.hpp"

namespace quillora::shell::win32 {

int ask(const TaskDialog& dialog, int unshown) {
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
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return unshown;
    return pressed;
}

}  // namespace quillora::shell::win32
