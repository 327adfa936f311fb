#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

class WindowHost;

// A window as its parts see it: its widgets, its view and what it was built
// with. window > overlay > content > web_view. Bars and boxes over the page are
// the overlay's; content holds the view, or the renderer-lost panel.
struct WindowView {
    WindowHost* host = nullptr;
    std::string label;
    GtkWindow* window = nullptr;  // owned by GTK; valid until "destroy"
    GtkOverlay* overlay = nullptr;
    GtkBox* content = nullptr;
    WebKitWebView* web_view = nullptr;  // child of content, or parked during recovery
    WindowSpec window_spec;             // the hooks and settings it was built with
    // The window's own document, taken out of its WindowSpec; answers share it, never copy it.
    std::shared_ptr<const std::string> document;
    bool top_frame_load_refused = false;   // the navigation guard's one flag, which the load reports read
    bool authentication_given_up = false;  // a request for a user name and password was cancelled since the load began
};

}  // namespace quillora::shell::gtk
