#include "window_state_store.hpp"

#include <vector>

namespace quillora::shell::win32 {
namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcWork;
        reinterpret_cast<std::vector<Rect>*>(data)->push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return TRUE;
}

std::vector<Rect> monitor_areas() {
    std::vector<Rect> areas;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }
int unscaled(int value, UINT dpi) { return MulDiv(value, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi)); }

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;

RECT frame_for(Size inner_pixels, UINT dpi) {
    RECT frame{0, 0, inner_pixels.width, inner_pixels.height};
    AdjustWindowRectExForDpi(&frame, window_style, FALSE, 0, dpi);
    return frame;
}

// The DPI a window would have at this place; the window's own when it is on no monitor.
UINT dpi_at(const RECT& place, HWND window) {
    if (HMONITOR monitor = MonitorFromRect(&place, MONITOR_DEFAULTTONULL)) {
        UINT x = 0;
        UINT y = 0;
        using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
        if (HMODULE shcore = GetModuleHandleW(L"shcore.dll"))
            if (auto get = reinterpret_cast<GetDpiForMonitorFunction>(
                    reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor"))))
                if (SUCCEEDED(get(monitor, 0, &x, &y)) && x) return x;
    }
    return GetDpiForWindow(window);
}

}  // namespace

SIZE outer_size(HWND window, Size inner) {
    const UINT dpi = GetDpiForWindow(window);
    const RECT frame = frame_for({scaled(inner.width, dpi), scaled(inner.height, dpi)}, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void centre_window(HWND window, SIZE outer) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& area = info.rcWork;
    const int x = area.left + ((area.right - area.left) - outer.cx) / 2;
    const int y = area.top + ((area.bottom - area.top) - outer.cy) / 2;
    SetWindowPos(window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

WindowStateStore::WindowStateStore(std::filesystem::path file)
    : file_(std::move(file)), records_(read_window_records(file_)) {
    remove_unfinished_writes(file_);
}

void WindowStateStore::apply(HWND window, const std::string& label, Size wanted, std::optional<Size> minimum) const {
    const auto it = records_.find(label);
    if (it == records_.end()) {
        centre_window(window, outer_size(window, wanted));
        return;
    }
    const WindowRecord& record = it->second;
    // Sizes are compared with the monitors in the pixels of where the window would go.
    const RECT remembered{record.x, record.y, record.x + record.width, record.y + record.height};
    const UINT dpi = dpi_at(remembered, window);
    WindowRecord in_pixels = record;
    in_pixels.width = scaled(record.width, dpi);
    in_pixels.height = scaled(record.height, dpi);
    const Size least = minimum.value_or(Size{1, 1});
    const Placement placement =
        place_remembered(in_pixels, monitor_areas(), scaled(least.width, dpi), scaled(least.height, dpi));
    const RECT frame = frame_for({placement.width, placement.height}, dpi);
    const SIZE outer{frame.right - frame.left, frame.bottom - frame.top};
    const RECT target = placement.x && placement.y
                            ? RECT{*placement.x, *placement.y, *placement.x + outer.cx, *placement.y + outer.cy}
                            : RECT{};
    if (placement.x && placement.y && MonitorFromRect(&target, MONITOR_DEFAULTTONULL))
        SetWindowPos(window, nullptr, target.left, target.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        centre_window(window, outer);
    if (record.maximized) ShowWindow(window, SW_MAXIMIZE);
}

void WindowStateStore::remember(HWND window, const std::string& label) {
    auto [it, inserted] = records_.try_emplace(label);
    WindowRecord& record = it->second;
    if (IsIconic(window) && !inserted) return;  // a minimised window keeps the place it will come back to
    record.maximized = IsZoomed(window) != FALSE;
    record.visible = IsWindowVisible(window) != FALSE;
    record.decorated = true;
    record.fullscreen = false;
    // The place to come back to is the plain window's.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return;
    RECT outer = placement.rcNormalPosition;
    // rcNormalPosition is in work-area coordinates; the records hold the screen's.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        OffsetRect(&outer, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    const UINT dpi = GetDpiForWindow(window);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, window_style, FALSE, 0, dpi);
    record.x = outer.left;
    record.y = outer.top;
    record.width = unscaled((outer.right - outer.left) - (frame.right - frame.left), dpi);
    record.height = unscaled((outer.bottom - outer.top) - (frame.bottom - frame.top), dpi);
}

}  // namespace quillora::shell::win32
