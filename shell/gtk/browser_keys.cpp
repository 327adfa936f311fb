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
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                             static_cast<GdkModifierType>(event->state), 0, &keyval, nullptr, nullptr,
                                             nullptr))
        return 0;
    return keyval;
}

MouseButton mouse_button_of(guint button) {
    if (button == 8) return MouseButton::Back;
    if (button == 9) return MouseButton::Forward;
    return MouseButton::Other;
}

void print_page(WebKitWebView* view) {
    auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
    show_print_dialog(view, operation.get());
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

std::unique_ptr<WindowKeys> WindowKeys::attach(WindowView& window, FindBar* find_bar) {
    if (window.window_spec.browser_keys == BrowserKeys::None) return nullptr;
    std::unique_ptr<WindowKeys> keys(new WindowKeys(window, find_bar));
    keys->connect();
    return keys;
}

void WindowKeys::connect() {
    auto& c = connections_;
    WebKitWebView* view = window_.web_view;
    // After the view's own handler, which lets a key through (returns FALSE)
    // only once the page has had it and not consumed it.
    c.connect_after<gboolean(GtkWidget*, GdkEventKey*)>(
        view, "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
            return run(browser_key_action(context(KeyTarget::Page), key_chord(event))) ? TRUE : FALSE;
        });
    // Whatever sends it, a message asks for no more than history.back() and
    // history.forward() already give any page, and less: the shell still never
    // goes back to the window's first page.
    if (window_.window_spec.browser_keys == BrowserKeys::Browsing)
        history_keys_in_page_ =
            add_page_script(view, c, history_world, history_handler, history_keys_script, [this](JSCValue* value) {
                if (!jsc_value_is_string(value)) return;
                const auto action = page_history_action(window_.window_spec.browser_keys, jsc_string(value));
                if (action != BrowserAction::None) run(action);
            });
    // Without the script in the page, history keys cannot wait for the page's verdict.
    if (!history_keys_in_page_)
        c.connect<gboolean(GtkWidget*, GdkEventKey*)>(view, "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
            const auto action = browser_key_action(context(KeyTarget::Page), key_chord(event));
            if (action != BrowserAction::GoBack && action != BrowserAction::GoForward) return FALSE;
            return run(action) ? TRUE : FALSE;
        });
    c.connect<gboolean(GtkWidget*, GdkEventButton*)>(
        view, "button-press-event", [this](GtkWidget*, GdkEventButton* event) {
            if (event->type != GDK_BUTTON_PRESS) return FALSE;
            return run(browser_button_action(window_.window_spec.browser_keys, mouse_button_of(event->button))) ? TRUE
                                                                                                                : FALSE;
        });
    if (find_bar_)
        c.connect<gboolean(GtkWidget*, GdkEventKey*)>(
            find_bar_->entry(), "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
                return run(browser_key_action(context(KeyTarget::FindBar), key_chord(event))) ? TRUE : FALSE;
            });
}

KeyContext WindowKeys::context(KeyTarget target) const {
    FindBarState find = FindBarState::Absent;
    if (find_bar_) find = find_bar_->is_open() ? FindBarState::Open : FindBarState::Closed;
    return {window_.window_spec.browser_keys, find, target, history_keys_in_page_};
}

// The page a window opens on hands over to the next one with
// location.replace; were a back item to it left, it would show once more and
// hand over again: never go back there.
bool WindowKeys::back_leads_to_start() const {
    WebKitBackForwardListItem* item =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(window_.web_view));
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
    return uri && window_.window_spec.address == uri;
}

bool WindowKeys::run(BrowserAction action) {
    WebKitWebView* view = window_.web_view;
    switch (action) {
        case BrowserAction::None: return false;
        case BrowserAction::Reload: webkit_web_view_reload(view); return true;
        case BrowserAction::ReloadBypassingCache: webkit_web_view_reload_bypass_cache(view); return true;
        case BrowserAction::GoBack:
            if (webkit_web_view_can_go_back(view) && !back_leads_to_start()) webkit_web_view_go_back(view);
            return true;
        case BrowserAction::GoForward:
            if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
            return true;
        case BrowserAction::Print: print_page(view); return true;
        case BrowserAction::StopLoading:
            if (!webkit_web_view_is_loading(view)) return false;
            webkit_web_view_stop_loading(view);
            return true;
        case BrowserAction::OpenFind:
            if (find_bar_) find_bar_->open();
            return true;
        case BrowserAction::FindNext:
            if (find_bar_) find_bar_->move(FindMove::Next);
            return true;
        case BrowserAction::FindPrevious:
            if (find_bar_) find_bar_->move(FindMove::Previous);
            return true;
        case BrowserAction::CloseFind:
            if (find_bar_) find_bar_->close();
            return true;
        case BrowserAction::Swallow: return true;
    }
    return false;
}

}  // namespace quillora::shell::gtk
