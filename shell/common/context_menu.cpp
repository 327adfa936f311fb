#include "quillora/shell/context_menu.hpp"

namespace quillora::shell {
namespace {

MenuItemFate fate_of(const MenuItemFacts& item, bool has_new_window_hook) {
    switch (item.role) {
        case MenuItemRole::DeveloperTool: return MenuItemFate::Remove;
        case MenuItemRole::OpenInNewWindow:
            return has_new_window_hook && item.address_known ? MenuItemFate::HandToNewWindowHook : MenuItemFate::Remove;
        case MenuItemRole::Ordinary:
        case MenuItemRole::Separator: return MenuItemFate::Keep;
    }
    return MenuItemFate::Remove;
}

}  // namespace

std::vector<MenuItemFate> context_menu_fates(std::span<const MenuItemFacts> items, bool has_new_window_hook) {
    std::vector<MenuItemFate> fates;
    fates.reserve(items.size());
    for (const auto& item : items) fates.push_back(fate_of(item, has_new_window_hook));

    // A separator stays only between two items that stay.
    bool item_before = false;
    std::size_t pending_separator = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (fates[i] == MenuItemFate::Remove) continue;
        if (items[i].role != MenuItemRole::Separator) {
            item_before = true;
            pending_separator = items.size();
            continue;
        }
        if (!item_before || pending_separator != items.size()) {
            fates[i] = MenuItemFate::Remove;
            continue;
        }
        pending_separator = i;
    }
    if (pending_separator != items.size()) fates[pending_separator] = MenuItemFate::Remove;
    return fates;
}

}  // namespace quillora::shell
