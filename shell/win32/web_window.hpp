#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attached_view.hpp"
#include "command_bridge.hpp"
#include "builtin_scheme.hpp"
#include "context_menu.hpp"
#include "load_reports.hpp"
#include "navigation_guard.hpp"
#include "page_notifications.hpp"
#include "permission_requests.hpp"
#include "process_recovery.hpp"
#include "quillora/shell/application.hpp"
#include "renderer_lost_panel.hpp"
#include "unresponsive_page.hpp"
#include "window_downloads.hpp"
#include "window_host.hpp"

namespace quillora::shell::win32 {

// A top-level window with its WebView2 controller and the parts that attach
// to it. Owned by the application from creation until its native window is
// destroyed; the view comes later, when the runtime has made it, and comes
// again after the runtime's browser process has been lost.
class WebWindow final : private RecoveryActions, private UnresponsivePageActions {
public:
    static Result<std::unique_ptr<WebWindow>> create(WindowHost& host, WindowSpec window_spec);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return window_spec_.label; }
    HWND native() const { return window_; }

    // Asks the runtime for a view in this window; the parts attach once it is there.
    void make_view();
    // The view's browser process is gone: every part lets go of it.
    void drop_view();
    // The window's place as the user sees it, kept in the application's store.
    void remember_state();

    Result<void> unminimise();
    Result<void> show();
    Result<void> focus();
    Result<void> print();

private:
    WebWindow(WindowHost& host, WindowSpec window_spec);
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    Result<void> make_native_window();
    void view_made(Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment,
                   Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller);
    void apply_settings();
    void attach_parts();
    void add_scripts_then_navigate();
    void navigate(const std::string& address);
    void fit_to_window();
    void give_focus_to_page();
    void retry_after_renderer_lost();
    bool panel_shown() const { return lost_panel_ && lost_panel_->shown(); }

    // RecoveryActions
    void load_restart_address() override;
    void show_renderer_lost() override;
    void browser_process_lost() override;
    std::vector<RendererClock::time_point>& restarts() override { return restarts_; }
    // UnresponsivePageActions
    void reload_hung_page() override;

    WindowHost& host_;
    WindowSpec window_spec_;
    std::shared_ptr<const std::string> document_;  // taken out of the WindowSpec; answers share it
    HWND window_ = nullptr;
    // Tells a runtime completion that arrives after this window has gone, or
    // after a newer view was asked for, that it is stale.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
    // Where the next view goes first: the window's address, later its restart address.
    std::optional<std::string> first_address_;
    std::vector<RendererClock::time_point> restarts_;
    bool had_view_ = false;                          // a failure before the first view is the start's
    std::unique_ptr<RendererLostPanel> lost_panel_;  // made with the native window

    AttachedView view_;
    // Each part holds its own registrations; declared in attach order, so they
    // are removed in the reverse, the reports before the guard they ask.
    std::unique_ptr<NavigationGuard> navigation_guard_;
    std::unique_ptr<LoadReports> load_reports_;
    std::unique_ptr<BuiltinScheme> builtin_scheme_;
    std::unique_ptr<CommandBridge> command_bridge_;
    std::unique_ptr<WindowDownloads> downloads_;
    std::unique_ptr<PermissionRequests> permissions_;
    std::unique_ptr<ProcessRecovery> recovery_;
    std::unique_ptr<ContextMenu> context_menu_;
    std::unique_ptr<PageNotifications> notifications_;
    std::unique_ptr<UnresponsivePage> unresponsive_page_;
};

// The identity scripts a window is given run in its top frame alone: the
// runtime runs a document-created script in every frame.
std::string top_frame_only(const std::string& script);

}  // namespace quillora::shell::win32
