#include "runtime_check.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "co_text.hpp"
#include "runtime_texts.hpp"
#include "task_dialog.hpp"

#include "WebView2.h"

namespace quillora::shell::win32 {
namespace {

// The first runtime with the program's own schemes (custom scheme
// registrations), without which no built-in page can be served.
constexpr wchar_t minimum_runtime[] = L"101.0.1210.39";

constexpr int download_button = 100;
// Escape and the close box answer IDCANCEL: the same as Fechar.
constexpr int close_button = IDCANCEL;

void open_download_page() {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = runtime_download_page;
    info.nShow = SW_SHOWNORMAL;
    (void)ShellExecuteExW(&info);
}

}  // namespace

std::optional<std::string> available_runtime_version() {
    CoText version;
    const HRESULT found = GetAvailableCoreWebView2BrowserVersionString(nullptr, version.out());
    if (FAILED(found) || !version.get() || !*version.get()) return std::nullopt;
    int order = 0;
    if (FAILED(CompareBrowserVersions(version.get(), minimum_runtime, &order)) || order < 0) return std::nullopt;
    return version.utf8();
}

Error runtime_missing() {
    const TASKDIALOG_BUTTON buttons[] = {{download_button, runtime_download_label},
                                         {close_button, runtime_close_label}};
    if (ask({.title = runtime_missing_title,
             .icon = TD_WARNING_ICON,
             .content = runtime_missing_message,
             .buttons = buttons,
             .default_button = download_button},
            close_button) == download_button)
        open_download_page();
    return Error{runtime_missing_error};
}

}  // namespace quillora::shell::win32
