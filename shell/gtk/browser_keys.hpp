#pragma once

#include <memory>

#include "gobject_ptr.hpp"
#include "quillora/shell/browser_keys.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

class FindBar;

KeyChord key_chord(const GdkEventKey* event);

// The window's browser keys, each acted on only once the page has let it pass,
// and the mouse's back and forward buttons; in the find bar too, when it has one.
class WindowKeys {
public:
    // None for a window without browser keys.
    static std::unique_ptr<WindowKeys> attach(WindowView& window, FindBar* find_bar);
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

    // Does what the action says in the window; false when there was nothing to
    // do, so the key goes on.
    bool run(BrowserAction action);

private:
    WindowKeys(WindowView& window, FindBar* find_bar) : window_(window), find_bar_(find_bar) {}
    void connect();
    KeyContext context(KeyTarget target) const;
    bool back_leads_to_start() const;

    WindowView& window_;
    FindBar* find_bar_;                  // the window's, which outlives this
    bool history_keys_in_page_ = false;  // Alt+Left and Alt+Right come from the window's script in the page
    SignalConnections connections_;      // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
