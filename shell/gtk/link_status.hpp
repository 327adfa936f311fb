#pragma once

#include <memory>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// The address of the link under the pointer, in a small box at the bottom-left
// of the view, as browsers show it; on the right while the pointer is near the
// left corner, so it never hides what is there.
class LinkStatus {
public:
    // None for a window whose WindowSpec does not word it.
    static std::unique_ptr<LinkStatus> attach(WindowView& window);
    LinkStatus(const LinkStatus&) = delete;
    LinkStatus& operator=(const LinkStatus&) = delete;

private:
    explicit LinkStatus(WindowView& window) : window_(window) {}
    void build();
    void show_link(WebKitHitTestResult* hit);
    void place(double x, double y);
    void place_at_pointer();

    WindowView& window_;
    GtkWidget* box_ = nullptr;  // the overlay's child
    GtkLabel* label_ = nullptr;
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
