#include "start_failure.hpp"

#include <commctrl.h>

#include <cwchar>
#include <system_error>
#include <thread>

#include "task_dialog.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr int retry_button = 1001;
constexpr int reset_button = 1002;
constexpr int confirm_button = 1003;
// Escape and the close box answer IDCANCEL: the same as Fechar, and as Cancelar.
constexpr int close_button = IDCANCEL;

struct Texts {
    std::wstring title, message, detail, retry, reset, close, question, confirm, cancel;
};

StartFailureChoice run(const Texts& texts) {
    const TASKDIALOG_BUTTON choices[] = {
        {retry_button, texts.retry.c_str()}, {reset_button, texts.reset.c_str()}, {close_button, texts.close.c_str()}};
    const TaskDialog first{.title = texts.title.c_str(),
                           .icon = TD_ERROR_ICON,
                           .instruction = texts.message.c_str(),
                           .content = texts.detail.c_str(),
                           .buttons = choices,
                           .default_button = retry_button};
    const TASKDIALOG_BUTTON answers[] = {{confirm_button, texts.confirm.c_str()}, {IDCANCEL, texts.cancel.c_str()}};
    // The sign-in goes with the data: Return alone does not lose it.
    const TaskDialog confirmation{.title = texts.title.c_str(),
                                  .icon = TD_WARNING_ICON,
                                  .content = texts.question.c_str(),
                                  .buttons = answers,
                                  .default_button = IDCANCEL};
    for (;;) {
        const int pressed = ask(first, close_button);
        if (pressed == retry_button) return StartFailureChoice::Retry;
        if (pressed != reset_button) return StartFailureChoice::Close;
        if (ask(confirmation, IDCANCEL) == confirm_button) return StartFailureChoice::Reset;
    }
}

}  // namespace

void ask_start_failure(const StartFailureTexts& texts, HRESULT error, MainThreadPost post,
                       std::function<void(StartFailureChoice)> on_answer) {
    Texts wide{utf16_lenient(texts.title),
               utf16_lenient(texts.message),
               utf16_lenient(texts.detail ? texts.detail(static_cast<std::uint32_t>(error)) : std::string()),
               utf16_lenient(texts.retry_label),
               utf16_lenient(texts.reset_label),
               utf16_lenient(texts.close_label),
               utf16_lenient(texts.reset_question),
               utf16_lenient(texts.reset_confirm_label),
               utf16_lenient(texts.reset_cancel_label)};
    std::thread([wide = std::move(wide), post = std::move(post), on_answer = std::move(on_answer)]() mutable {
        const StartFailureChoice choice = run(wide);
        if (post) (void)post([on_answer = std::move(on_answer), choice] { on_answer(choice); });
    }).detach();
}

std::wstring aside_name(const std::wstring& base, const SYSTEMTIME& when) {
    wchar_t stamp[32];
    std::swprintf(stamp, std::size(stamp), L"-%04u-%02u-%02u-%02u%02u", when.wYear, when.wMonth, when.wDay, when.wHour,
                  when.wMinute);
    return base + stamp;
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& folder, const SYSTEMTIME& when) {
    const std::wstring name = aside_name(folder.filename().native(), when);
    std::error_code error;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::filesystem::path target =
            folder.parent_path() / (attempt == 1 ? name : name + L" (" + std::to_wstring(attempt) + L")");
        if (std::filesystem::exists(target, error)) continue;
        // MoveFileEx without MOVEFILE_REPLACE_EXISTING: one made meanwhile is never replaced.
        if (MoveFileExW(folder.c_str(), target.c_str(), 0)) return target;
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        return Error{"cannot move " + utf8_of(folder) +
                     " aside: " + std::system_category().message(static_cast<int>(code))};
    }
    return Error{"no free name beside " + utf8_of(folder)};
}

}  // namespace quillora::shell::win32
