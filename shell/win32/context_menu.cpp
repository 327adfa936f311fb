#include "context_menu.hpp"

#include <string_view>

#include "co_text.hpp"
#include "quillora/shell/context_menu.hpp"
#include "quillora/shell/request_address.hpp"

namespace quillora::shell::win32 {
namespace {

using Microsoft::WRL::ComPtr;

MenuItemRole role_of(std::wstring_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return MenuItemRole::Separator;
    if (name == L"inspectElement") return MenuItemRole::DeveloperTool;
    // openLinkInNewWindow and its kin for images, media and frames.
    if (name.starts_with(L"open") &&
        (name.find(L"NewWindow") != std::wstring_view::npos || name.find(L"NewTab") != std::wstring_view::npos))
        return MenuItemRole::OpenInNewWindow;
    return MenuItemRole::Ordinary;
}

// The address an item would open: the link's for a link, the media's else.
std::optional<std::string> address_for(std::wstring_view name, ICoreWebView2ContextMenuTarget* target) {
    BOOL has = FALSE;
    CoText uri;
    if (name.find(L"Link") != std::wstring_view::npos) {
        if (SUCCEEDED(target->get_HasLinkUri(&has)) && has && SUCCEEDED(target->get_LinkUri(uri.out())))
            return uri.utf8();
        return std::nullopt;
    }
    if (name.find(L"Frame") != std::wstring_view::npos) return std::nullopt;
    if (SUCCEEDED(target->get_HasSourceUri(&has)) && has && SUCCEEDED(target->get_SourceUri(uri.out())))
        return uri.utf8();
    return std::nullopt;
}

}  // namespace

ContextMenu::ContextMenu(const AttachedView& view, const WindowSpec& window_spec)
    : view_(view.view), window_spec_(window_spec) {
    (void)view.environment.As(&environment_);
}

Result<std::unique_ptr<ContextMenu>> ContextMenu::attach(const AttachedView& view, const WindowSpec& window_spec) {
    std::unique_ptr<ContextMenu> part(new ContextMenu(view, window_spec));
    ComPtr<ICoreWebView2_11> view11;
    if (FAILED(view.view.As(&view11))) return Error{"ContextMenuRequested: not offered by this runtime"};
    if (auto subscribed = subscribe(part->requested_, view11, &ICoreWebView2_11::add_ContextMenuRequested,
                                    &ICoreWebView2_11::remove_ContextMenuRequested, part.get(), &ContextMenu::requested,
                                    "ContextMenuRequested");
        !subscribed)
        return subscribed.error();
    return part;
}

void ContextMenu::requested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    item_handlers_.clear();
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    if (FAILED(args->get_MenuItems(&items)) || !items || FAILED(args->get_ContextMenuTarget(&target)) || !target)
        return;
    revise(items.Get(), target.Get());
    add_forget_item(items.Get());
}

void ContextMenu::revise(ICoreWebView2ContextMenuItemCollection* items, ICoreWebView2ContextMenuTarget* target) {
    UINT32 count = 0;
    if (FAILED(items->get_Count(&count))) return;
    std::vector<ComPtr<ICoreWebView2ContextMenuItem>> entries;
    std::vector<MenuItemFacts> facts;
    std::vector<std::optional<std::string>> addresses;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        if (FAILED(items->GetValueAtIndex(i, &item)) || !item) return;
        CoText name;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        (void)item->get_Name(name.out());
        (void)item->get_Kind(&kind);
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
            ComPtr<ICoreWebView2ContextMenuItemCollection> children;
            if (SUCCEEDED(item->get_Children(&children)) && children) revise(children.Get(), target);
        }
        const MenuItemRole role = role_of(name.wide(), kind);
        auto address = role == MenuItemRole::OpenInNewWindow ? address_for(name.wide(), target) : std::nullopt;
        facts.push_back({role, address.has_value() && !address->empty()});
        addresses.push_back(std::move(address));
        entries.push_back(std::move(item));
    }
    const auto fates = context_menu_fates(facts, static_cast<bool>(window_spec_.new_window));
    // From the end, so that the indexes still to come stay where they were.
    for (UINT32 i = count; i-- > 0;) {
        if (fates[i] == MenuItemFate::Keep) continue;
        (void)items->RemoveValueAtIndex(i);
        if (fates[i] != MenuItemFate::HandToNewWindowHook) continue;
        CoText label;
        (void)entries[i]->get_Label(label.out());
        auto replacement = custom_item(label.wide(), [this, address = *addresses[i]] {
            if (window_spec_.new_window)
                if (auto url = split_url(address)) window_spec_.new_window(NewWindowRequest{std::move(*url)});
        });
        if (replacement) (void)items->InsertValueAtIndex(i, replacement.Get());
    }
}

void ContextMenu::add_forget_item(ICoreWebView2ContextMenuItemCollection* items) {
    const auto& hooks = window_spec_.permissions;
    CoText page;
    if (!hooks.has_answers || !hooks.forget || FAILED(view_->get_Source(page.out()))) return;
    const auto origin = site_origin_of(page.utf8());
    if (!origin || !hooks.has_answers(*origin)) return;
    auto item = custom_item(utf16_lenient(hooks.forget_label), [this, origin = *origin, address = page.wide()] {
        window_spec_.permissions.forget(origin);
        // Loaded afresh, the page asks again.
        (void)view_->Navigate(address.c_str());
    });
    if (!item || !environment_) return;
    ComPtr<ICoreWebView2ContextMenuItem> separator;
    UINT32 count = 0;
    (void)items->get_Count(&count);
    if (SUCCEEDED(environment_->CreateContextMenuItem(L"", nullptr, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR,
                                                      &separator)))
        (void)items->InsertValueAtIndex(count++, separator.Get());
    (void)items->InsertValueAtIndex(count, item.Get());
}

ComPtr<ICoreWebView2ContextMenuItem> ContextMenu::custom_item(const std::wstring& label, std::function<void()> chosen) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (!environment_ || FAILED(environment_->CreateContextMenuItem(
                             label.c_str(), nullptr, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, &item)))
        return nullptr;
    auto selected = subscribe(
        item, &ICoreWebView2ContextMenuItem::add_CustomItemSelected,
        &ICoreWebView2ContextMenuItem::remove_CustomItemSelected,
        [chosen = std::move(chosen)](ICoreWebView2ContextMenuItem*, IUnknown*) {
            chosen();
            return S_OK;
        },
        "CustomItemSelected");
    if (!selected) return nullptr;
    item_handlers_.push_back(std::move(selected.value()));
    return item;
}

}  // namespace quillora::shell::win32
