// What the installers' tests see of the windows on the wine desktop, and how they
// press a window's buttons, without depending on where X puts them.
//   window_probe wait TEXT SECONDS   waits for a visible top-level window that shows
//                                    TEXT (in its title or any control) and prints
//                                    what it shows; exit 1 when none came in time
//   window_probe absent TEXT         exit 0 when no visible window shows TEXT now
//   window_probe press TEXT ID       clicks the control numbered ID in the window
//                                    that shows TEXT (a dialog's IDNO, NSIS's Next)
//   window_probe tick TEXT on|off    sets the check box whose label is TEXT
//   window_probe stubborn TITLE      shows a window that will not close when asked,
//                                    as a program hung in a dialog, until it is ended
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring text_of(HWND window) {
    wchar_t buffer[4096];
    // WM_GETTEXT, unlike GetWindowText, also reads the controls of another process;
    // a window too busy to answer shows nothing rather than stopping the probe.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                             1000, &length))
        return {};
    return std::wstring(buffer, static_cast<size_t>(length));
}

struct Shown {
    HWND top;
    std::vector<std::wstring> texts;  // the title first, then every visible control's text
};

BOOL CALLBACK add_child(HWND child, LPARAM context) {
    if (IsWindowVisible(child)) {
        std::wstring text = text_of(child);
        if (!text.empty()) reinterpret_cast<Shown*>(context)->texts.push_back(std::move(text));
    }
    return TRUE;
}

BOOL CALLBACK add_top(HWND window, LPARAM context) {
    if (!IsWindowVisible(window)) return TRUE;
    Shown shown{window, {text_of(window)}};
    EnumChildWindows(window, add_child, reinterpret_cast<LPARAM>(&shown));
    reinterpret_cast<std::vector<Shown>*>(context)->push_back(std::move(shown));
    return TRUE;
}

std::vector<Shown> shown_now() {
    std::vector<Shown> all;
    EnumWindows(add_top, reinterpret_cast<LPARAM>(&all));
    return all;
}

bool shows(const Shown& shown, const std::wstring& text) {
    for (const auto& each : shown.texts)
        if (each.find(text) != std::wstring::npos) return true;
    return false;
}

HWND find_showing(const std::wstring& text) {
    for (const auto& shown : shown_now())
        if (shows(shown, text)) return shown.top;
    return nullptr;
}

void print_utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void print_shown(const Shown& shown) {
    for (const auto& text : shown.texts) {
        print_utf8(text);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

// The control numbered id, at any depth: NSIS keeps its pages in a child dialog.
struct ById {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK match_id(HWND child, LPARAM context) {
    auto& search = *reinterpret_cast<ById*>(context);
    if (GetDlgCtrlID(child) == search.id && IsWindowVisible(child)) {
        search.found = child;
        return FALSE;
    }
    return TRUE;
}

struct ByLabel {
    std::wstring label;
    HWND found = nullptr;
};

BOOL CALLBACK match_label(HWND child, LPARAM context) {
    auto& search = *reinterpret_cast<ByLabel*>(context);
    if (IsWindowVisible(child) && text_of(child) == search.label) {
        search.found = child;
        return FALSE;
    }
    return TRUE;
}

int wait_for(const std::wstring& text, unsigned long seconds) {
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
    do {
        for (const auto& shown : shown_now()) {
            if (shows(shown, text)) {
                print_shown(shown);
                return 0;
            }
        }
        Sleep(200);
    } while (GetTickCount64() < deadline);
    return 1;
}

int press(const std::wstring& text, int id) {
    HWND top = find_showing(text);
    if (!top) return 1;
    ById search{id};
    EnumChildWindows(top, match_id, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    // Posted: the click may end the dialog, and with it this call's answer.
    PostMessageW(search.found, BM_CLICK, 0, 0);
    return 0;
}

int tick(const std::wstring& label, bool on) {
    for (const auto& shown : shown_now()) {
        ByLabel search{label};
        EnumChildWindows(shown.top, match_label, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            const auto checked = [&] { return SendMessageW(search.found, BM_GETCHECK, 0, 0) == BST_CHECKED; };
            // A click, as the user's, so that the page sees the change.
            if (checked() != on) SendMessageW(search.found, BM_CLICK, 0, 0);
            return checked() == on ? 0 : 1;
        }
    }
    return 1;
}

LRESULT CALLBACK refuse_to_close(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
}

int stubborn(const std::wstring& title) {
    WNDCLASSW type{};
    type.lpfnWndProc = refuse_to_close;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"StubbornWindow";
    RegisterClassW(&type);
    HWND window = CreateWindowW(type.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                nullptr, nullptr, type.hInstance, nullptr);
    if (!window) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring command = argv[1];
    const std::wstring text = argv[2];
    if (command == L"wait" && argc == 4) return wait_for(text, std::wcstoul(argv[3], nullptr, 10));
    if (command == L"absent" && argc == 3) return find_showing(text) ? 1 : 0;
    if (command == L"press" && argc == 4) return press(text, static_cast<int>(std::wcstol(argv[3], nullptr, 10)));
    if (command == L"stubborn" && argc == 3) return stubborn(text);
    if (command == L"tick" && argc == 4) return tick(text, std::wstring(argv[3]) == L"on");
    return 2;
}
