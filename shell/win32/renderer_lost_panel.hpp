#pragma once

#include <windows.h>

#include <functional>

#include "quillora/shell/application.hpp"
#include "window_part.hpp"

namespace quillora::shell::win32 {

// What a window shows in place of its view once its renderer has died too
// often: a text and a button that tries again, in the opening screen's
// colours, sized for the window's DPI and reached by the keyboard.
class RendererLostPanel final : public WindowPart {
public:
    using Retry = std::function<void()>;
    RendererLostPanel(HWND window, HINSTANCE instance, Retry retry);
    ~RendererLostPanel() override;
    RendererLostPanel(const RendererLostPanel&) = delete;
    RendererLostPanel& operator=(const RendererLostPanel&) = delete;

    void show(const shell::RendererLostPanel& texts);
    void hide();
    bool shown() const { return text_ != nullptr; }
    // Laid out over the client area, which the view would fill.
    void fit(const RECT& area);
    void focus();

    bool window_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    HWND window_;
    HINSTANCE instance_;
    Retry retry_;
    HWND text_ = nullptr;
    HWND retry_button_ = nullptr;
    HBRUSH brush_ = nullptr;
};

}  // namespace quillora::shell::win32
