#include "download_box.hpp"

#include <algorithm>

#include "quillora/shell/failure_log.hpp"
#include "hresult_error.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr wchar_t box_class[] = L"Quillora.DownloadBox";
constexpr UINT_PTR tick_timer = 1;
constexpr UINT update_interval_ms = 250;
// In device-independent pixels, scaled to the owner's DPI.
constexpr int margin = 12;
constexpr int padding_x = 12;
constexpr int padding_y = 8;
constexpr int widest = 560;

int scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

bool register_box_class(HINSTANCE instance, WNDPROC procedure) {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW definition{};
    definition.cbSize = sizeof definition;
    definition.lpfnWndProc = procedure;
    definition.hInstance = instance;
    definition.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system's tooltip colours: a high-contrast theme gives its own.
    definition.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    definition.lpszClassName = box_class;
    registered = RegisterClassExW(&definition) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

}  // namespace

DownloadBox::DownloadBox(HWND owner, HINSTANCE instance, std::function<void()> tick)
    : owner_(owner), instance_(instance), tick_(std::move(tick)) {}

DownloadBox::~DownloadBox() {
    if (box_) {
        SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
        DestroyWindow(box_);
    }
    if (font_) DeleteObject(font_);
}

bool DownloadBox::make() {
    if (box_) return true;
    if (!register_box_class(instance_, procedure)) {
        log_failure("downloads are shown in no box", last_error("cannot register the box's class").description);
        return false;
    }
    box_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, box_class, L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                           owner_, nullptr, instance_, this);
    if (!box_) {
        log_failure("downloads are shown in no box", last_error("cannot create the box").description);
        return false;
    }
    label_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_NOPREFIX, 0,
                        0, 0, 0, box_, nullptr, instance_, nullptr);
    return label_ != nullptr;
}

LRESULT CALLBACK DownloadBox::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    auto* self = reinterpret_cast<DownloadBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        switch (message) {
            case WM_TIMER:
                if (wparam == tick_timer && self->tick_) self->tick_();
                return 0;
            case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
            case WM_CTLCOLORSTATIC:
                SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOTEXT));
                SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOBK));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
            default: break;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void DownloadBox::keep_ticking(bool on) {
    if (on == ticking_) return;
    if (on && !make()) return;
    ticking_ = on;
    if (on)
        SetTimer(box_, tick_timer, update_interval_ms, nullptr);
    else if (box_)
        KillTimer(box_, tick_timer);
}

void DownloadBox::show(const std::optional<std::string>& text) {
    if (!text) {
        text_.clear();
        if (box_) ShowWindow(box_, SW_HIDE);
        return;
    }
    if (!make()) return;
    std::wstring wide = utf16_lenient(*text);
    // Unchanged and on screen: left alone, so that the ticks do not repaint it.
    if (wide == text_ && IsWindowVisible(box_)) return;
    if (wide != text_) {
        text_ = std::move(wide);
        // A static's text change is announced to screen readers as its name changing.
        SetWindowTextW(label_, text_.c_str());
    }
    place();
}

void DownloadBox::follow_owner() {
    if (box_ && !text_.empty()) place();
}

void DownloadBox::update_font(UINT dpi) {
    if (font_ && font_dpi_ == dpi) return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT made = nullptr;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        made = CreateFontIndirectW(&metrics.lfStatusFont);
    if (!made) return;
    SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    if (font_) DeleteObject(font_);
    font_ = made;
    font_dpi_ = dpi;
}

void DownloadBox::place() {
    if (IsIconic(owner_) || !IsWindowVisible(owner_)) {
        // Comes back with the owner, through follow_owner.
        ShowWindow(box_, SW_HIDE);
        return;
    }
    const UINT dpi = GetDpiForWindow(owner_);
    update_font(dpi);
    // Measured as the static draws it (DrawText, with the fonts it falls back on for
    // "…"), and a little over, so that a short line is never cut.
    SIZE extent{0, 0};
    if (HDC dc = GetDC(label_)) {
        // The font the static itself draws with, whatever it was given.
        const auto drawn = reinterpret_cast<HFONT>(SendMessageW(label_, WM_GETFONT, 0, 0));
        const HGDIOBJ before = drawn ? SelectObject(dc, drawn) : nullptr;
        RECT measured{0, 0, 0, 0};
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &measured,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        extent = {measured.right - measured.left + scaled(16, dpi), measured.bottom - measured.top};
        if (before) SelectObject(dc, before);
        ReleaseDC(label_, dc);
    }
    RECT client{};
    GetClientRect(owner_, &client);
    POINT corner{client.right, client.bottom};
    ClientToScreen(owner_, &corner);
    const int border = GetSystemMetricsForDpi(SM_CXBORDER, dpi);
    const int room = std::max(0, static_cast<int>(client.right) - 2 * scaled(margin, dpi));
    const int width = std::min<int>(
        {static_cast<int>(extent.cx) + 2 * scaled(padding_x, dpi) + 2 * border, scaled(widest, dpi), room});
    const int height = static_cast<int>(extent.cy) + 2 * scaled(padding_y, dpi) + 2 * border;
    SetWindowPos(box_, nullptr, corner.x - scaled(margin, dpi) - width, corner.y - scaled(margin, dpi) - height, width,
                 height, SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
    MoveWindow(label_, scaled(padding_x, dpi), scaled(padding_y, dpi), width - 2 * scaled(padding_x, dpi) - 2 * border,
               extent.cy, TRUE);
}

}  // namespace quillora::shell::win32
