#include "quillora/shell/browser_keys.hpp"

namespace quillora::shell {
namespace {

struct Modifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
};

bool exactly(const KeyChord& chord, Modifiers modifiers) {
    return !chord.other_modifier && chord.control == modifiers.control && chord.shift == modifiers.shift &&
           chord.alt == modifiers.alt;
}

constexpr Modifiers none{};
constexpr Modifiers shift{false, true, false};
constexpr Modifiers control{true, false, false};
constexpr Modifiers control_shift{true, true, false};
constexpr Modifiers alt{false, false, true};

// The developer tools' keys in browsers, and GTK's own inspector (Ctrl+Shift+I
// and D), which a desktop setting can switch on behind the program's back.
bool is_developer_key(const KeyChord& chord) {
    if (chord.key == Key::F12 && exactly(chord, none)) return true;
    if (chord.key == Key::U && exactly(chord, control)) return true;
    return exactly(chord, control_shift) && (chord.key == Key::I || chord.key == Key::C || chord.key == Key::D);
}

BrowserAction document_action(const KeyChord& chord) {
    if (is_developer_key(chord)) return BrowserAction::Swallow;
    if ((chord.key == Key::F5 && exactly(chord, none)) || (chord.key == Key::R && exactly(chord, control)))
        return BrowserAction::Reload;
    if ((chord.key == Key::F5 && (exactly(chord, shift) || exactly(chord, control))) ||
        (chord.key == Key::R && exactly(chord, control_shift)))
        return BrowserAction::ReloadBypassingCache;
    if (chord.key == Key::P && exactly(chord, control)) return BrowserAction::Print;
    return BrowserAction::None;
}

BrowserAction find_action(const KeyContext& context, const KeyChord& chord) {
    if (context.find_bar == FindBarState::Absent) return BrowserAction::None;
    const bool open = context.find_bar == FindBarState::Open;
    if (chord.key == Key::F && exactly(chord, control)) return BrowserAction::OpenFind;
    if (chord.key == Key::F3 && (exactly(chord, none) || exactly(chord, shift))) {
        if (!open) return BrowserAction::OpenFind;
        return chord.shift ? BrowserAction::FindPrevious : BrowserAction::FindNext;
    }
    if (context.target != KeyTarget::FindBar) return BrowserAction::None;
    if (chord.key == Key::Return && exactly(chord, none)) return BrowserAction::FindNext;
    if (chord.key == Key::Return && exactly(chord, shift)) return BrowserAction::FindPrevious;
    if (chord.key == Key::Escape && exactly(chord, none)) return BrowserAction::CloseFind;
    return BrowserAction::None;
}

}  // namespace

BrowserAction browser_key_action(const KeyContext& context, const KeyChord& chord) {
    if (context.keys == BrowserKeys::None) return BrowserAction::None;
    if (const auto action = document_action(chord); action != BrowserAction::None) return action;
    if (context.keys != BrowserKeys::Browsing) return BrowserAction::None;
    if (const auto action = find_action(context, chord); action != BrowserAction::None) return action;
    const bool history_is_the_pages = context.history_keys_in_page && context.target == KeyTarget::Page;
    if (chord.key == Key::Left && exactly(chord, alt) && !history_is_the_pages) return BrowserAction::GoBack;
    if (chord.key == Key::Right && exactly(chord, alt) && !history_is_the_pages) return BrowserAction::GoForward;
    if (chord.key == Key::Escape && exactly(chord, none) && context.target == KeyTarget::Page)
        return BrowserAction::StopLoading;
    return BrowserAction::None;
}

BrowserAction page_history_action(BrowserKeys keys, std::string_view message) {
    if (keys != BrowserKeys::Browsing) return BrowserAction::None;
    if (message == "back") return BrowserAction::GoBack;
    if (message == "forward") return BrowserAction::GoForward;
    return BrowserAction::None;
}

BrowserAction browser_button_action(BrowserKeys keys, MouseButton button) {
    if (keys != BrowserKeys::Browsing) return BrowserAction::None;
    if (button == MouseButton::Back) return BrowserAction::GoBack;
    if (button == MouseButton::Forward) return BrowserAction::GoForward;
    return BrowserAction::None;
}

}  // namespace quillora::shell
