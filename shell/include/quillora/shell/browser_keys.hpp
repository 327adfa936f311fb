#pragma once

// The browser's keys, as a window answers to them. Toolkit-free: the backend
// turns its key events into a KeyChord.

#include <string_view>

namespace quillora::shell {

// Which of the browser's keys a window has.
enum class BrowserKeys {
    None,
    Document,  // one document of its own: reload and print
    Browsing,  // a window the user browses in: all of them
};

// Only the keys some action uses; letters whatever the layout's case.
enum class Key { Other, Escape, Return, Left, Right, F3, F5, F12, C, D, F, I, P, R, U };

struct KeyChord {
    Key key = Key::Other;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool other_modifier = false;  // Super or Hyper: a chord no browser key uses
};

enum class FindBarState { Absent, Closed, Open };
enum class KeyTarget { Page, FindBar };  // where the key was typed

struct KeyContext {
    BrowserKeys keys = BrowserKeys::None;
    FindBarState find_bar = FindBarState::Absent;
    KeyTarget target = KeyTarget::Page;
    // The window's script in the page answers Alt+Left and Alt+Right once the
    // page has let them pass: typed in the page, they are not the shell's.
    bool history_keys_in_page = false;
};

enum class BrowserAction {
    None,  // not the shell's: the key goes on as if the shell were not there
    Reload,
    ReloadBypassingCache,
    GoBack,
    GoForward,
    Print,
    StopLoading,
    OpenFind,  // shows the find bar, or selects its text when it shows
    FindNext,
    FindPrevious,
    CloseFind,
    Swallow,  // a developer key: nothing happens, and nothing after the shell may act on it
};

BrowserAction browser_key_action(const KeyContext& context, const KeyChord& chord);

// What the window's script in the page asks for when a history key was not
// cancelled: "back" or "forward"; anything else is nothing.
BrowserAction page_history_action(BrowserKeys keys, std::string_view message);

enum class MouseButton { Other, Back, Forward };

BrowserAction browser_button_action(BrowserKeys keys, MouseButton button);

}  // namespace quillora::shell
