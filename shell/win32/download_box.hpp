#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace quillora::shell::win32 {

// The box over a window's running downloads, at the bottom right of its client
// area. An owned pop-up rather than a child: the runtime draws the page in a
// child window of its own process (or through composition), which a sibling
// child cannot be relied on to stay above; an owned window always is, hides
// with its owner when it is minimised, and stays off the taskbar. It never
// takes the focus; its text is a static control's, which screen readers read.
class DownloadBox {
public:
    // tick runs every update_interval while the box is wanted.
    DownloadBox(HWND owner, HINSTANCE instance, std::function<void()> tick);
    ~DownloadBox();
    DownloadBox(const DownloadBox&) = delete;
    DownloadBox& operator=(const DownloadBox&) = delete;

    // None: hidden.
    void show(const std::optional<std::string>& text);
    // Ticks while downloads run, so that the box comes once they have run a moment.
    void keep_ticking(bool on);
    // The owner moved, was resized, restored or changed DPI.
    void follow_owner();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool make();
    void place();
    void update_font(UINT dpi);

    HWND owner_;
    HINSTANCE instance_;
    std::function<void()> tick_;
    HWND box_ = nullptr;
    HWND label_ = nullptr;
    HFONT font_ = nullptr;
    UINT font_dpi_ = 0;
    bool ticking_ = false;
    std::wstring text_;
};

}  // namespace quillora::shell::win32
