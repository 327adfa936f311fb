#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

class GtkBackend;

// A window with its web view and the hooks it was built with. Owned by the
// backend's registry from creation until the window is destroyed.
struct WebWindow {
    GtkBackend* backend = nullptr;
    std::string label;
    GtkWindow* window = nullptr;      // owned by GTK; valid until "destroy"
    WebKitWebView* web_view = nullptr;  // child of window
    WindowSpec window_spec;                  // the hooks and settings it was built with
};

// Makes the window and its view, connects every hook. The caller registers it.
Result<void> realise_web_window(WebWindow& window, WebKitWebContext* context, GtkApplication* application);

// Handles a download the engine started in one of our views.
void attach_download(WebWindow& window, WebKitDownload* download);

class GtkWindowRef final : public Window {
public:
    GtkWindowRef(GtkBackend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    Result<void> unminimise() override;
    Result<void> show() override;
    Result<void> focus() override;
    Result<void> print() override;

private:
    WebWindow* entry() const;
    GtkBackend& backend_;
    std::string label_;
};

}  // namespace quillora::shell::gtk
