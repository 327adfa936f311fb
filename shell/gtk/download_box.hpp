#pragma once

#include <memory>
#include <optional>

#include "quillora/shell/download_activity.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// A small box at the bottom-right of the window while its downloads run:
// what they are, how far, a bar. Made hidden.
class DownloadBox {
public:
    // None for a window whose WindowSpec does not word it.
    static std::unique_ptr<DownloadBox> attach(WindowView& window);
    DownloadBox(const DownloadBox&) = delete;
    DownloadBox& operator=(const DownloadBox&) = delete;

    // None hides it.
    void show(const std::optional<DownloadActivity>& activity);

private:
    explicit DownloadBox(const WindowView& window) : window_(window) {}
    void build(GtkOverlay* overlay);

    const WindowView& window_;
    GtkWidget* frame_ = nullptr;  // a child of the overlay
    GtkLabel* label_ = nullptr;
    GtkProgressBar* bar_ = nullptr;
};

}  // namespace quillora::shell::gtk
