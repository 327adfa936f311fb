#include "history_keys.hpp"

namespace quillora::shell::gtk {
namespace {

enum class Step { Back, Forward };

gboolean go(WebKitWebView* view, Step step) {
    if (step == Step::Back && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    if (step == Step::Forward && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
    return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, WebWindow* window) {
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_MOD1_MASK) return FALSE;
    if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) return go(window->web_view, Step::Back);
    if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right) return go(window->web_view, Step::Forward);
    return FALSE;
}

gboolean on_button(GtkWidget*, GdkEventButton* event, WebWindow* window) {
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    if (event->button == 8) return go(window->web_view, Step::Back);
    if (event->button == 9) return go(window->web_view, Step::Forward);
    return FALSE;
}

}  // namespace

void attach_history_keys(WebWindow& window) {
    window.connections.add(window.window,
                           g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_key), &window));
    window.connections.add(window.web_view, g_signal_connect(window.web_view, "button-press-event",
                                                             G_CALLBACK(on_button), &window));
}

}  // namespace quillora::shell::gtk
