#include "browser_keys.hpp"

#include <string>

#include "find_bar.hpp"
#include "page_script.hpp"
#include "print_dialog.hpp"

namespace quillora::shell::gtk {
namespace {

Key key_of(guint keyval) {
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_Escape: return Key::Escape;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return Key::Return;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return Key::Left;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return Key::Right;
        case GDK_KEY_F3: return Key::F3;
        case GDK_KEY_F5: return Key::F5;
        case GDK_KEY_F12: return Key::F12;
        case GDK_KEY_c: return Key::C;
        case GDK_KEY_d: return Key::D;
        case GDK_KEY_f: return Key::F;
        case GDK_KEY_i: return Key::I;
        case GDK_KEY_p: return Key::P;
        case GDK_KEY_r: return Key::R;
        case GDK_KEY_u: return Key::U;
        default: return Key::Other;
    }
}

// On a layout without Latin letters, Ctrl+R is the key where R is on the
// first layout, as in browsers.
guint first_layout_keyval(const GdkEventKey* event) {
    guint keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(event->state),
                                             0, &keyval, nullptr, nullptr, nullptr))
        return 0;
    return keyval;
}

MouseButton mouse_button_of(guint button) {
    if (button == 8) return MouseButton::Back;
    if (button == 9) return MouseButton::Forward;
    return MouseButton::Other;
}

// The page a window opens on hands over to the next one with
// location.replace; were a back item to it left, it would show once more and
// hand over again: never go back there.
bool back_leads_to_start(WebWindow& window) {
    WebKitBackForwardListItem* item =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(window.web_view));
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
    return uri && window.window_spec.address == uri;
}

void print_page(WebKitWebView* view) {
    auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
    show_print_dialog(view, operation.get());
}

KeyContext context_of(const WebWindow& window, KeyTarget target) {
    FindBarState find = FindBarState::Absent;
    if (window.find.bar) find = find_bar_open(window) ? FindBarState::Open : FindBarState::Closed;
    return {window.window_spec.browser_keys, find, target, window.history_keys_in_page};
}

constexpr const char* history_world = "quillora-browser-keys";
constexpr const char* history_handler = "history";

// The engine takes Alt+Left and Alt+Right as its own moves (of a caret, of
// the scroll) and reports them handled: past the page, the shell would never
// see them. So the window's own script, in a world of its own that pages cannot
// reach, watches them. It listens first, in the capture phase, so that no
// page listener can stop it; it decides once the event has been through
// every listener of the page, so that one that called preventDefault keeps
// the key.
constexpr const char* history_keys_script = R"js((() => {
  addEventListener("keydown", (event) => {
    if (!event.isTrusted || event.repeat || event.isComposing) return;
    if (!event.altKey || event.ctrlKey || event.shiftKey || event.metaKey ||
        event.getModifierState("AltGraph")) return;
    const where = event.key === "ArrowLeft" ? "back" : event.key === "ArrowRight" ? "forward" : "";
    if (!where) return;
    setTimeout(() => {
      if (!event.defaultPrevented) window.webkit.messageHandlers.history.postMessage(where);
    }, 0);
  }, true);
})();)js";

// Whatever sends it, a message asks for no more than history.back() and
// history.forward() already give any page, and less: the shell still never
// goes back to the window's first page.
void on_history_message(WebWindow& window, JSCValue* value) {
    if (!jsc_value_is_string(value)) return;
    const auto action = page_history_action(window.window_spec.browser_keys, jsc_string(value));
    if (action != BrowserAction::None) run_browser_action(window, action);
}

bool attach_history_keys_script(WebWindow& window) {
    return add_page_script(window, history_world, history_handler, history_keys_script,
                           [&window](JSCValue* value) { on_history_message(window, value); });
}

// Runs after the view's own handler, which lets a key through (returns FALSE)
// only once the page has had it and not consumed it.
gboolean on_key_past_page(GtkWidget*, GdkEventKey* event, WebWindow* window) {
    return run_browser_action(*window, browser_key_action(context_of(*window, KeyTarget::Page), key_chord(event)));
}

// Without the script in the page, history keys cannot wait for the page's
// verdict.
gboolean on_history_key(GtkWidget*, GdkEventKey* event, WebWindow* window) {
    const auto action = browser_key_action(context_of(*window, KeyTarget::Page), key_chord(event));
    if (action != BrowserAction::GoBack && action != BrowserAction::GoForward) return FALSE;
    return run_browser_action(*window, action);
}

gboolean on_button(GtkWidget*, GdkEventButton* event, WebWindow* window) {
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    return run_browser_action(*window,
                              browser_button_action(window->window_spec.browser_keys, mouse_button_of(event->button)));
}

}  // namespace

KeyChord key_chord(const GdkEventKey* event) {
    const guint state = event->state;
    KeyChord chord;
    chord.key = key_of(event->keyval);
    if (chord.key == Key::Other && event->group != 0) chord.key = key_of(first_layout_keyval(event));
    chord.control = (state & GDK_CONTROL_MASK) != 0;
    chord.shift = (state & GDK_SHIFT_MASK) != 0;
    chord.alt = (state & GDK_MOD1_MASK) != 0;
    chord.other_modifier = (state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_MOD4_MASK)) != 0;
    return chord;
}

bool run_browser_action(WebWindow& window, BrowserAction action) {
    WebKitWebView* view = window.web_view;
    switch (action) {
        case BrowserAction::None: return false;
        case BrowserAction::Reload: webkit_web_view_reload(view); return true;
        case BrowserAction::ReloadBypassingCache: webkit_web_view_reload_bypass_cache(view); return true;
        case BrowserAction::GoBack:
            if (webkit_web_view_can_go_back(view) && !back_leads_to_start(window)) webkit_web_view_go_back(view);
            return true;
        case BrowserAction::GoForward:
            if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
            return true;
        case BrowserAction::Print: print_page(view); return true;
        case BrowserAction::StopLoading:
            if (!webkit_web_view_is_loading(view)) return false;
            webkit_web_view_stop_loading(view);
            return true;
        case BrowserAction::OpenFind: open_find_bar(window); return true;
        case BrowserAction::FindNext: move_in_find(window, FindMove::Next); return true;
        case BrowserAction::FindPrevious: move_in_find(window, FindMove::Previous); return true;
        case BrowserAction::CloseFind: close_find_bar(window); return true;
        case BrowserAction::Swallow: return true;
    }
    return false;
}

void attach_browser_keys(WebWindow& window) {
    if (window.window_spec.browser_keys == BrowserKeys::None) return;
    window.connections.add(window.web_view, g_signal_connect_after(window.web_view, "key-press-event",
                                                                   G_CALLBACK(on_key_past_page), &window));
    if (window.window_spec.browser_keys == BrowserKeys::Browsing)
        window.history_keys_in_page = attach_history_keys_script(window);
    if (!window.history_keys_in_page)
        window.connections.add(window.web_view, g_signal_connect(window.web_view, "key-press-event",
                                                                 G_CALLBACK(on_history_key), &window));
    window.connections.add(window.web_view,
                           g_signal_connect(window.web_view, "button-press-event", G_CALLBACK(on_button), &window));
}

}  // namespace quillora::shell::gtk
