#include "context_menu.hpp"

#include <optional>
#include <string>
#include <vector>

#include "quillora/shell/context_menu.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* open_outside_action = "quillora-open-outside";

struct ItemFacts {
    MenuItemRole role = MenuItemRole::Ordinary;
    const char* address = nullptr;
};

ItemFacts classify(WebKitContextMenuItem* item, WebKitHitTestResult* hit) {
    if (webkit_context_menu_item_is_separator(item)) return {MenuItemRole::Separator};
    switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return {MenuItemRole::DeveloperTool};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            return {MenuItemRole::OpenInNewWindow, webkit_hit_test_result_get_link_uri(hit)};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            return {MenuItemRole::OpenInNewWindow, webkit_hit_test_result_get_image_uri(hit)};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return {MenuItemRole::OpenInNewWindow, webkit_hit_test_result_get_media_uri(hit)};
        // The frame's address is not in the hit test: this one can only go.
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return {MenuItemRole::OpenInNewWindow};
        default: return {MenuItemRole::Ordinary};
    }
}

// The engine's own label, mnemonic included, reached only through its older
// action type.
std::string label_of(WebKitContextMenuItem* item) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(item);
    const char* label = action ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return label ? label : "";
}

void revise(WebKitContextMenu* menu, WebKitHitTestResult* hit, GAction* open_outside, bool has_new_window_hook) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<MenuItemFacts> facts;
    std::vector<const char*> addresses;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
            revise(submenu, hit, open_outside, has_new_window_hook);
        const auto [role, address] = classify(item, hit);
        items.push_back(item);
        facts.push_back({role, address && *address});
        addresses.push_back(address);
    }
    const auto fates = context_menu_fates(facts, has_new_window_hook);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (fates[i] == MenuItemFate::Keep) continue;
        if (fates[i] == MenuItemFate::HandToNewWindowHook) {
            WebKitContextMenuItem* replacement = webkit_context_menu_item_new_from_gaction(
                open_outside, label_of(items[i]).c_str(), g_variant_new_string(addresses[i]));
            // Inserted before the original, which keeps it alive until removed below.
            webkit_context_menu_insert(menu, replacement, g_list_index(webkit_context_menu_get_items(menu), items[i]));
        }
        webkit_context_menu_remove(menu, items[i]);
    }
}

}  // namespace

void attach_context_menu(WindowView& window, SignalConnections& connections) {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(open_outside_action, G_VARIANT_TYPE_STRING));
    auto& c = connections;
    c.connect<void(GSimpleAction*, GVariant*)>(action.get(), "activate", [&window](GSimpleAction*, GVariant* target) {
        if (!window.window_spec.new_window || !target) return;
        if (auto url = split_url(g_variant_get_string(target, nullptr)))
            window.window_spec.new_window(NewWindowRequest{std::move(*url)});
    });
    // The connections hold the action for as long as the window is there.
    c.connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
        window.web_view, "context-menu",
        [&window, open_outside = G_ACTION(action.get())](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                                         WebKitHitTestResult* hit) {
            revise(menu, hit, open_outside, static_cast<bool>(window.window_spec.new_window));
            return FALSE;
        });
}

}  // namespace quillora::shell::gtk
