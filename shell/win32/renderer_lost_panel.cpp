#include "renderer_lost_panel.hpp"

#include <algorithm>
#include <utility>

#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr int retry_button_id = 100;
// The opening screen's colours, so that the panel reads as its no-connection state.
constexpr COLORREF panel_background = RGB(0x0B, 0x1F, 0x4D);
constexpr COLORREF panel_text = RGB(0xDB, 0xE3, 0xF0);

int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

}  // namespace

RendererLostPanel::RendererLostPanel(HWND window, HINSTANCE instance, Retry retry)
    : window_(window), instance_(instance), retry_(std::move(retry)) {}

RendererLostPanel::~RendererLostPanel() {
    hide();
    if (brush_) DeleteObject(brush_);
}

void RendererLostPanel::show(const shell::RendererLostPanel& texts) {
    if (shown() || !window_) return;
    if (!brush_) brush_ = CreateSolidBrush(panel_background);
    const auto text = utf16_lenient(texts.text);
    const auto retry = utf16_lenient(texts.retry_label);
    text_ = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0, window_, nullptr,
                            instance_, nullptr);
    retry_button_ =
        CreateWindowExW(0, L"BUTTON", retry.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(retry_button_id)), instance_, nullptr);
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(text_, WM_SETFONT, font, TRUE);
    SendMessageW(retry_button_, WM_SETFONT, font, TRUE);
    RECT area;
    GetClientRect(window_, &area);
    fit(area);
    InvalidateRect(window_, nullptr, TRUE);
}

void RendererLostPanel::hide() {
    if (!shown()) return;
    DestroyWindow(std::exchange(retry_button_, nullptr));
    DestroyWindow(std::exchange(text_, nullptr));
    if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void RendererLostPanel::fit(const RECT& area) {
    if (!shown()) return;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const UINT dpi = GetDpiForWindow(window_);
    const int text_width = std::min(width - scaled(40, dpi), scaled(440, dpi));
    const int text_height = scaled(80, dpi);
    const int button_width = scaled(200, dpi);
    const int button_height = scaled(36, dpi);
    const int gap = scaled(22, dpi);
    const int top = (height - text_height - gap - button_height) / 2;
    MoveWindow(text_, (width - text_width) / 2, top, text_width, text_height, TRUE);
    MoveWindow(retry_button_, (width - button_width) / 2, top + text_height + gap, button_width, button_height, TRUE);
}

void RendererLostPanel::focus() {
    if (shown()) SetFocus(retry_button_);
}

bool RendererLostPanel::window_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    if (!shown()) return false;
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wparam) != retry_button_id || HIWORD(wparam) != BN_CLICKED) return false;
            if (retry_) retry_();
            result = 0;
            return true;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lparam) != text_) return false;
            SetTextColor(reinterpret_cast<HDC>(wparam), panel_text);
            SetBkColor(reinterpret_cast<HDC>(wparam), panel_background);
            result = reinterpret_cast<LRESULT>(brush_);
            return true;
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(window_, &area);
            FillRect(reinterpret_cast<HDC>(wparam), &area, brush_);
            result = 1;
            return true;
        }
        default: return false;
    }
}

}  // namespace quillora::shell::win32
