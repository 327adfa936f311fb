#pragma once

#include <memory>
#include <vector>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// The runtime's context menu without its developer tool, with "open in a new
// window" handed to the window's new-window hook, and the item that forgets
// the page's permission answers where it has any.
class ContextMenu {
public:
    static Result<std::unique_ptr<ContextMenu>> attach(const AttachedView& view, const WindowSpec& window_spec);

private:
    ContextMenu(const AttachedView& view, const WindowSpec& window_spec);
    void requested(ICoreWebView2ContextMenuRequestedEventArgs* args);
    void revise(ICoreWebView2ContextMenuItemCollection* items, ICoreWebView2ContextMenuTarget* target);
    void add_forget_item(ICoreWebView2ContextMenuItemCollection* items);
    Microsoft::WRL::ComPtr<ICoreWebView2ContextMenuItem> custom_item(const std::wstring& label,
                                                                     std::function<void()> chosen);

    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    Microsoft::WRL::ComPtr<ICoreWebView2Environment9> environment_;
    const WindowSpec& window_spec_;
    // The items of the menu showing now, and their handlers.
    std::vector<EventRegistration> item_handlers_;
    EventRegistration requested_;
};

}  // namespace quillora::shell::win32
