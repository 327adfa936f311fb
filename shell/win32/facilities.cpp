#include "facilities.hpp"

#include <windows.h>
#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

#include "hresult_error.hpp"
#include "task_dialog.hpp"
#include "quillora/shell/ascii.hpp"
#include "quillora/shell/url.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

// Run by the shell or a script host whatever the registry says of them.
constexpr std::array<std::wstring_view, 30> runnable_extensions = {
    L".exe", L".com",  L".scr", L".pif",  L".cpl",  L".msi",       L".msp",         L".msc",    L".bat", L".cmd",
    L".ps1", L".psm1", L".vbs", L".vbe",  L".js",   L".jse",       L".wsf",         L".wsh",    L".hta", L".lnk",
    L".url", L".reg",  L".jar", L".appx", L".msix", L".appref-ms", L".application", L".gadget", L".inf", L".dll",
};

std::wstring lowered_extension(const std::filesystem::path& path) {
    std::wstring extension = path.extension().native();
    for (auto& c : extension)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension;
}

Result<void> shell_execute(const std::wstring& target, std::string_view what) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No box of the shell's own when nothing handles the address: it would
    // stop the window's event handler that asked until someone closed it.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return last_error(std::string("cannot open ") + std::string(what));
    return {};
}

Result<void> show_in_folder(const std::filesystem::path& path) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
    if (!item) return Error{"cannot show " + utf8_of(path) + " in its folder"};
    const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
    if (FAILED(shown)) return hresult_error("cannot show " + utf8_of(path) + " in its folder", shown);
    return {};
}

constexpr int accept_button = 1001;
constexpr int decline_button = 1002;

DialogAnswer run_task_dialog(const MessageDialog& dialog) {
    const std::wstring title = utf16_lenient(dialog.title);
    const std::wstring message = utf16_lenient(dialog.message);
    const std::wstring accept = utf16_lenient(dialog.accept_label);
    const std::wstring decline = utf16_lenient(dialog.decline_label);
    const bool two_buttons = !accept.empty() || !decline.empty();
    const TASKDIALOG_BUTTON buttons[] = {{accept_button, accept.c_str()}, {decline_button, decline.c_str()}};

    // Escape and the close box answer IDCANCEL: neither button.
    const int pressed =
        ask({.title = title.c_str(),
             .icon = dialog.kind == DialogKind::Warning ? TD_WARNING_ICON : TD_INFORMATION_ICON,
             .content = message.c_str(),
             .buttons = two_buttons ? std::span(buttons) : std::span<const TASKDIALOG_BUTTON>(),
             .default_button = dialog.default_answer == DialogAnswer::Accepted ? accept_button : decline_button},
            IDCANCEL);
    if (pressed == accept_button) return DialogAnswer::Accepted;
    if (pressed == decline_button) return DialogAnswer::Declined;
    // The lone acknowledging button answers neither, as on the other desktop.
    return DialogAnswer::Dismissed;
}

}  // namespace

bool runs_when_opened(const std::filesystem::path& path) {
    const std::wstring extension = lowered_extension(path);
    if (extension.empty()) return false;
    if (std::ranges::find(runnable_extensions, extension) != runnable_extensions.end()) return true;
    return AssocIsDangerous(extension.c_str()) != FALSE;
}

Result<void> Win32Opener::open_url(const std::string& url) {
    // Only a URL: a bare path or a drive letter would be a file to run.
    const auto parts = split_url(url);
    if (!parts || parts->scheme.size() < 2 || parts->scheme == "file")
        return Error{"not an address to hand over: " + url};
    const auto wide = utf16_from_utf8(url);
    if (!wide) return Error{"the address is not UTF-8"};
    return shell_execute(*wide, "the address");
}

Result<void> Win32Opener::open_path(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error) && runs_when_opened(path)) return show_in_folder(path);
    return shell_execute(path.native(), utf8_of(path));
}

std::optional<std::string> Win32Opener::content_type(const std::filesystem::path& path) {
    const std::wstring extension = lowered_extension(path);
    if (extension.empty()) return std::nullopt;
    wchar_t type[256];
    DWORD length = static_cast<DWORD>(std::size(type));
    if (FAILED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_CONTENTTYPE, extension.c_str(), nullptr, type, &length)))
        return std::nullopt;
    auto text = utf8_from_utf16(type);
    if (!text || text->empty()) return std::nullopt;
    return ascii_lowered(*text);
}

void Win32Dialogs::show(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) {
    std::thread([dialog = std::move(dialog), on_answer = std::move(on_answer), post = post_]() mutable {
        const DialogAnswer answer = run_task_dialog(dialog);
        if (on_answer && post) (void)post([on_answer = std::move(on_answer), answer] { on_answer(answer); });
    }).detach();
}

Result<std::filesystem::path> known_folder(const GUID& id, const char* name) {
    PWSTR folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &folder);
    if (FAILED(found)) {
        CoTaskMemFree(folder);
        return hresult_error(std::string("the ") + name + " folder is not known", found);
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

Result<std::filesystem::path> Win32Paths::downloads_folder() { return known_folder(FOLDERID_Downloads, "Downloads"); }

}  // namespace quillora::shell::win32
