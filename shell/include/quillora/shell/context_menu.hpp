#pragma once

#include <span>
#include <vector>

namespace quillora::shell {

// What an item of the engine's context menu does, as far as the window cares.
enum class MenuItemRole {
    Ordinary,  // copy, paste, spelling, downloads, back, reload...
    Separator,
    DeveloperTool,    // the inspector
    OpenInNewWindow,  // a link, image, frame, video or audio in a window of the engine's own
};

struct MenuItemFacts {
    MenuItemRole role = MenuItemRole::Ordinary;
    bool address_known = false;  // the address it would open
};

enum class MenuItemFate {
    Keep,
    Remove,
    // Replaced by an item of the same label that hands the address to the
    // window's new-window hook: the engine never opens a window of its own.
    HandToNewWindowHook,
};

// The fate of each item, in order. A window without a new-window hook, or an
// item whose address is not known, loses its new-window items; separators left
// doubled, first or last go too.
std::vector<MenuItemFate> context_menu_fates(std::span<const MenuItemFacts> items, bool has_new_window_hook);

}  // namespace quillora::shell
