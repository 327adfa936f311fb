#include "zoom.hpp"

#include <array>
#include <cmath>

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

gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, WebWindow* window) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK &&
        (event->state & gtk_accelerator_get_default_mod_mask()) != (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
        return FALSE;
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            step_zoom(window->web_view, +1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            step_zoom(window->web_view, -1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(window->web_view, 1.0);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean on_zoom_scroll(GtkWidget*, GdkEventScroll* event, WebWindow* window) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
    if (std::abs(dy) < 1e-6) return TRUE;
    step_zoom(window->web_view, dy < 0 ? +1 : -1);
    return TRUE;
}

}  // namespace

void attach_zoom_shortcuts(WebWindow& window) {
    window.connections.add(window.window,
                           g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_zoom_key), &window));
    window.connections.add(window.web_view,
                           g_signal_connect(window.web_view, "scroll-event", G_CALLBACK(on_zoom_scroll), &window));
}

}  // namespace quillora::shell::gtk
