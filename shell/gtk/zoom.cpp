#include "zoom.hpp"

#include <array>
#include <cmath>

#include "quillora/shell/atomic_file.hpp"
#include "quillora/shell/failure_log.hpp"
#include "web_data_checks.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr std::array<double, 13> zoom_steps{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

void step_zoom(WebKitWebView* view, int direction) {
    const double current = webkit_web_view_get_zoom_level(view);
    double next = current;
    if (direction > 0) {
        for (const double step : zoom_steps)
            if (step > current + 1e-3) {
                next = step;
                break;
            }
    } else {
        for (auto it = zoom_steps.rbegin(); it != zoom_steps.rend(); ++it)
            if (*it < current - 1e-3) {
                next = *it;
                break;
            }
    }
    webkit_web_view_set_zoom_level(view, next);
}

gboolean on_zoom_key(GdkEventKey* event, WebKitWebView* view) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK &&
        (event->state & gtk_accelerator_get_default_mod_mask()) != (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
        return FALSE;
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add: step_zoom(view, +1); return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract: step_zoom(view, -1); return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0: webkit_web_view_set_zoom_level(view, 1.0); return TRUE;
        default: return FALSE;
    }
}

gboolean on_zoom_scroll(GdkEventScroll* event, WebKitWebView* view) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
    if (std::abs(dy) < 1e-6) return TRUE;
    step_zoom(view, dy < 0 ? +1 : -1);
    return TRUE;
}

}  // namespace

std::unique_ptr<Zoom> Zoom::attach(WindowView& window, const std::optional<std::filesystem::path>& zoom_file) {
    const bool keep = window.window_spec.keep_zoom && zoom_file;
    if (!window.window_spec.zoom_shortcuts && !keep) return nullptr;
    std::unique_ptr<Zoom> zoom(new Zoom);
    auto& c = zoom->connections_;
    WebKitWebView* view = window.web_view;
    if (window.window_spec.zoom_shortcuts) {
        c.connect<gboolean(GtkWidget*, GdkEventKey*)>(
            window.window, "key-press-event",
            [view](GtkWidget*, GdkEventKey* event) { return on_zoom_key(event, view); });
        c.connect<gboolean(GtkWidget*, GdkEventScroll*)>(
            view, "scroll-event", [view](GtkWidget*, GdkEventScroll* event) { return on_zoom_scroll(event, view); });
    }
    if (keep) {
        if (const auto level = read_zoom_level(*zoom_file)) webkit_web_view_set_zoom_level(view, *level);
        c.connect<void(WebKitWebView*, GParamSpec*)>(
            view, "notify::zoom-level", [file = *zoom_file](WebKitWebView* changed, GParamSpec*) {
                const double level = webkit_web_view_get_zoom_level(changed);
                if (auto kept = write_file_atomically(file, serialise_zoom_level(level)); !kept)
                    log_failure("the zoom was not kept", kept.error().description);
            });
    }
    return zoom;
}

}  // namespace quillora::shell::gtk
