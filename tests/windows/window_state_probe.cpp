// The window-state store as a window of the program uses it, for the test:
//   window_state_probe STATE_FILE LABEL
// makes a window, places it from the file, prints where its inner area went,
// then moves it to 150,120 at an inner size of 700x500, remembers and saves.

#include <windows.h>

#include <cstdio>

#include "text_encoding.hpp"
#include "window_state_store.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: window_state_probe STATE_FILE LABEL\n", stderr);
        return 2;
    }
    using namespace quillora::shell;
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    WNDCLASSEXW definition{};
    definition.cbSize = sizeof definition;
    definition.lpfnWndProc = DefWindowProcW;
    definition.hInstance = GetModuleHandleW(nullptr);
    definition.lpszClassName = L"Quillora.WindowStateProbe";
    RegisterClassExW(&definition);
    HWND window =
        CreateWindowExW(0, definition.lpszClassName, L"Estado da janela", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, definition.hInstance, nullptr);
    if (!window) return 1;

    win32::WindowStateStore store(win32::path_from_utf8(argv[1]));
    store.apply(window, argv[2], Size{640, 480}, Size{320, 240});
    ShowWindow(window, IsZoomed(window) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    RECT outer;
    GetWindowRect(window, &outer);
    RECT inner;
    GetClientRect(window, &inner);
    std::printf("placed %ld %ld %ld %ld %s\n", outer.left, outer.top, inner.right, inner.bottom,
                IsZoomed(window) ? "maximized" : "normal");

    ShowWindow(window, SW_SHOWNORMAL);
    const SIZE wanted = win32::outer_size(window, Size{700, 500});
    SetWindowPos(window, nullptr, 150, 120, wanted.cx, wanted.cy, SWP_NOZORDER);
    store.remember(window, argv[2]);
    const auto saved = store.save();
    std::printf("%s\n", saved ? "saved" : saved.error().description.c_str());
    DestroyWindow(window);
    return saved ? 0 : 1;
}
