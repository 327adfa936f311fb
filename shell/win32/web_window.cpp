#include "web_window.hpp"

#include <algorithm>
#include <utility>

#include "co_text.hpp"
#include "quillora/shell/bridge_page_script.hpp"
#include "quillora/shell/failure_log.hpp"
#include "hresult_error.hpp"
#include "text_encoding.hpp"
#include "window_state_store.hpp"

namespace quillora::shell::win32 {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t window_class[] = L"Quillora.WebWindow";
constexpr WORD icon_group = 32512;

Result<void> register_window_class(HINSTANCE instance, WNDPROC procedure) {
    static bool registered = false;
    if (registered) return {};
    const int big = GetSystemMetrics(SM_CXICON);
    const int small = GetSystemMetrics(SM_CXSMICON);
    WNDCLASSEXW definition{};
    definition.cbSize = sizeof definition;
    definition.style = CS_HREDRAW | CS_VREDRAW;
    definition.lpfnWndProc = procedure;
    definition.hInstance = instance;
    definition.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_group), IMAGE_ICON, big, big, LR_DEFAULTCOLOR));
    definition.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(icon_group), IMAGE_ICON, small, small, LR_DEFAULTCOLOR));
    definition.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    definition.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    definition.lpszClassName = window_class;
    if (!RegisterClassExW(&definition)) return last_error("cannot register the window class");
    registered = true;
    return {};
}

}  // namespace

std::string top_frame_only(const std::string& script) {
    // window.top cannot be replaced by a page, and nothing of the page has run yet.
    return "if (window === window.top) {\n" + script + "\n}\n";
}

WebWindow::WebWindow(WindowHost& host, WindowSpec window_spec) : host_(host), window_spec_(std::move(window_spec)) {
    if (window_spec_.document)
        document_ = std::make_shared<const std::string>(std::move(*std::exchange(window_spec_.document, {})));
    first_address_ = window_spec_.address;
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(WindowHost& host, WindowSpec window_spec) {
    std::unique_ptr<WebWindow> window(new WebWindow(host, std::move(window_spec)));
    if (auto made = window->make_native_window(); !made) return made.error();
    window->make_view();
    return window;
}

WebWindow::~WebWindow() {
    ++*generation_;
    drop_view();
    if (window_) {
        remember_state();
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

Result<void> WebWindow::make_native_window() {
    if (auto registered = register_window_class(host_.instance(), procedure); !registered) return registered;
    const auto title = utf16_lenient(window_spec_.title);
    window_ = CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, host_.instance(), this);
    if (!window_) return last_error("cannot create window " + window_spec_.label);
    lost_panel_ =
        std::make_unique<RendererLostPanel>(window_, host_.instance(), [this] { retry_after_renderer_lost(); });
    if (auto* state = host_.window_state())
        state->apply(window_, window_spec_.label, window_spec_.inner_size, window_spec_.minimum_size);
    else
        centre_window(window_, outer_size(window_, window_spec_.inner_size));
    ShowWindow(window_, IsZoomed(window_) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    return {};
}

LRESULT CALLBACK WebWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<WebWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT WebWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // Each part sees the message first, as the parts of the runtime's samples do.
    LRESULT result = 0;
    for (WindowPart* part : {static_cast<WindowPart*>(lost_panel_.get()), static_cast<WindowPart*>(load_reports_.get()),
                             static_cast<WindowPart*>(downloads_.get())})
        if (part && part->window_message(message, wparam, lparam, result)) return result;
    switch (message) {
        case WM_SIZE:
            fit_to_window();
            if (view_.controller && wparam != SIZE_MINIMIZED) (void)view_.controller->put_IsVisible(!panel_shown());
            if (view_.controller && wparam == SIZE_MINIMIZED) (void)view_.controller->put_IsVisible(FALSE);
            return 0;
        case WM_MOVE:
        case WM_MOVING:
            // Pop-ups of the runtime's (menus, the find bar) follow the window.
            if (view_.controller) (void)view_.controller->NotifyParentWindowPositionChanged();
            break;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE) give_focus_to_page();
            break;
        case WM_SETFOCUS: give_focus_to_page(); return 0;
        case WM_GETMINMAXINFO:
            if (window_spec_.minimum_size) {
                const SIZE least = outer_size(window_, *window_spec_.minimum_size);
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                limits->ptMinTrackSize = {least.cx, least.cy};
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // Before DestroyWindow hides it: the record is of the window as the user left it.
            remember_state();
            break;
        case WM_QUERYENDSESSION:
            // The session may end the process right after: nothing is asked, the state is saved now.
            host_.session_ending(false);
            return TRUE;
        case WM_ENDSESSION:
            if (wparam) host_.session_ending((lparam & ENDSESSION_CLOSEAPP) != 0);
            return 0;
        case WM_DESTROY:
            ++*generation_;
            drop_view();
            lost_panel_.reset();  // its controls go with this window
            return 0;
        case WM_NCDESTROY: {
            const HWND gone = std::exchange(window_, nullptr);
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            // The application lets go of this object once this message is done with.
            host_.window_closed(window_spec_.label);
            return DefWindowProcW(gone, message, wparam, lparam);
        }
        default: break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

void WebWindow::make_view() {
    ICoreWebView2Environment* environment = host_.environment();
    if (!environment || !window_) return;  // the application asks again once it has one
    const unsigned generation = ++*generation_;
    ComPtr<ICoreWebView2Environment> held(environment);
    auto completed = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this, held, generation, alive = std::weak_ptr<unsigned>(generation_)](
            HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            const auto current = alive.lock();
            if (!current || *current != generation) {
                if (controller) (void)controller->Close();
                return S_OK;
            }
            if (FAILED(result) || !controller) {
                const HRESULT failure = FAILED(result) ? result : E_POINTER;
                log_failure("window " + window_spec_.label + " has no web view",
                            hresult_error("the runtime", failure).description);
                if (!had_view_) host_.view_failed(failure);
                return S_OK;
            }
            view_made(held, controller);
            return S_OK;
        });
    const HRESULT started = environment->CreateCoreWebView2Controller(window_, completed.Get());
    if (FAILED(started)) {
        log_failure("window " + window_spec_.label + " has no web view",
                    hresult_error("the runtime", started).description);
        if (!had_view_) host_.view_failed(started);
    }
}

void WebWindow::remember_state() {
    if (!window_) return;
    if (auto* state = host_.window_state()) state->remember(window_, window_spec_.label);
}

void WebWindow::view_made(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2Controller> controller) {
    view_.environment = std::move(environment);
    view_.controller = std::move(controller);
    had_view_ = true;
    if (FAILED(view_.controller->get_CoreWebView2(&view_.view)) || !view_.view) {
        log_failure("window " + window_spec_.label + " has no web view", "the controller holds none");
        drop_view();
        return;
    }
    apply_settings();
    fit_to_window();
    (void)view_.controller->put_IsVisible(!panel_shown() && !IsIconic(window_));
    attach_parts();
    add_scripts_then_navigate();
    if (GetForegroundWindow() == window_) give_focus_to_page();
}

void WebWindow::apply_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(view_.view->get_Settings(&settings)) || !settings) return;
    // The shipped program has no developer tools; the runtime's find, zoom,
    // script dialogs, spelling and status bubble stay as the runtime has them.
    (void)settings->put_AreDevToolsEnabled(FALSE);
    (void)settings->put_AreHostObjectsAllowed(FALSE);
    (void)settings->put_IsWebMessageEnabled(TRUE);  // the bridge's calls, and nothing else of the host's
    (void)settings->put_IsStatusBarEnabled(window_spec_.link_status);
    (void)settings->put_IsZoomControlEnabled(window_spec_.zoom_shortcuts);
    (void)settings->put_AreDefaultScriptDialogsEnabled(TRUE);
    (void)settings->put_AreDefaultContextMenusEnabled(TRUE);
    if (ComPtr<ICoreWebView2Settings3> settings3; SUCCEEDED(settings.As(&settings3)))
        (void)settings3->put_AreBrowserAcceleratorKeysEnabled(window_spec_.browser_keys != BrowserKeys::None);
}

void WebWindow::attach_parts() {
    const auto attached = [this](auto result, auto& slot, const char* part) {
        if (result)
            slot = std::move(result.value());
        else
            log_failure(std::string("window ") + window_spec_.label + ": " + part, result.error().description);
    };
    attached(NavigationGuard::attach(view_, window_spec_), navigation_guard_, "navigation guard");
    if (navigation_guard_)
        attached(LoadReports::attach(view_, window_spec_, *navigation_guard_, window_, window_spec_.page_loaded,
                                     [this](std::function<void()> task) { return host_.post(std::move(task)); }),
                 load_reports_, "load reports");
    const auto& configuration = host_.configuration();
    attached(BuiltinScheme::attach(view_, configuration.builtin_pages, window_spec_.label, document_), builtin_scheme_,
             "built-in pages");
    attached(CommandBridge::attach(
                 view_, host_.command_handler(), [this] { return host_.handle(); }, window_spec_.label),
             command_bridge_, "command bridge");
    attached(WindowDownloads::attach(view_, window_spec_.downloads, host_.paths(), window_, host_.instance(),
                                     window_spec_.download_activity_text),
             downloads_, "downloads");
    attached(PermissionRequests::attach(view_, window_spec_.permissions), permissions_, "permission requests");
    attached(ProcessRecovery::attach(view_, *this), recovery_, "process recovery");
    attached(ContextMenu::attach(view_, window_spec_), context_menu_, "context menu");
    attached(PageNotifications::attach(view_, window_spec_), notifications_, "notifications");
    if (window_spec_.unresponsive_page)
        attached(UnresponsivePage::attach(
                     view_, *window_spec_.unresponsive_page, window_,
                     [&host = host_](std::function<void()> task) { return host.post(std::move(task)); }, *this),
                 unresponsive_page_, "unresponsive page");
}

void WebWindow::add_scripts_then_navigate() {
    std::vector<std::string> scripts;
    for (const auto& script : window_spec_.top_frame_scripts) scripts.push_back(top_frame_only(script));
    // In every frame, so that a refused call fails with a text that names the command.
    scripts.push_back(bridge_page_script(host_.configuration().bridge_page_texts, BridgeCarrier::PageMessage));

    // The first document must not come before the scripts are in place.
    auto remaining = std::make_shared<std::size_t>(scripts.size());
    const unsigned generation = *generation_;
    const auto added = [this, remaining, generation, alive = std::weak_ptr<unsigned>(generation_)] {
        if (--*remaining != 0) return;
        const auto current = alive.lock();
        if (!current || *current != generation || !view_.view) return;
        if (auto address = std::exchange(first_address_, std::nullopt); address && !panel_shown()) navigate(*address);
    };
    for (const auto& script : scripts) {
        auto completed = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, added](HRESULT result, LPCWSTR) -> HRESULT {
                if (FAILED(result))
                    log_failure("window " + window_spec_.label + ": a page script was not added",
                                hresult_error("the runtime", result).description);
                added();
                return S_OK;
            });
        const HRESULT started =
            view_.view->AddScriptToExecuteOnDocumentCreated(utf16_lenient(script).c_str(), completed.Get());
        if (FAILED(started)) {
            log_failure("window " + window_spec_.label + ": a page script was not added",
                        hresult_error("the runtime", started).description);
            added();
        }
    }
}

void WebWindow::navigate(const std::string& address) {
    if (!view_.view) return;
    const auto wide = utf16_from_utf8(address);
    const HRESULT started = wide ? view_.view->Navigate(wide->c_str()) : E_INVALIDARG;
    if (FAILED(started))
        log_failure("window " + window_spec_.label + " cannot load " + address,
                    hresult_error("the runtime", started).description);
}

void WebWindow::drop_view() {
    unresponsive_page_.reset();
    notifications_.reset();
    context_menu_.reset();
    recovery_.reset();
    permissions_.reset();
    downloads_.reset();
    command_bridge_.reset();
    builtin_scheme_.reset();
    load_reports_.reset();
    navigation_guard_.reset();
    if (view_.controller) (void)view_.controller->Close();
    view_ = {};
}

void WebWindow::fit_to_window() {
    if (!window_) return;
    RECT area;
    GetClientRect(window_, &area);
    if (view_.controller) (void)view_.controller->put_Bounds(area);
    if (lost_panel_) lost_panel_->fit(area);
}

void WebWindow::give_focus_to_page() {
    if (panel_shown()) {
        lost_panel_->focus();
        return;
    }
    if (view_.controller) (void)view_.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebWindow::load_restart_address() {
    if (!window_spec_.restart_address) return;
    // After the runtime has finished with the loss: a load given from inside
    // its own report would go to the renderer that is leaving.
    (void)host_.post([address = *window_spec_.restart_address, generation = *generation_,
                      alive = std::weak_ptr<unsigned>(generation_), this] {
        const auto current = alive.lock();
        if (current && *current == generation && !panel_shown()) navigate(address);
    });
}

void WebWindow::show_renderer_lost() {
    if (!window_spec_.renderer_lost || !lost_panel_ || lost_panel_->shown()) return;
    lost_panel_->show(*window_spec_.renderer_lost);
    if (view_.controller) (void)view_.controller->put_IsVisible(FALSE);
    give_focus_to_page();
}

void WebWindow::retry_after_renderer_lost() {
    if (!panel_shown()) return;
    lost_panel_->hide();
    restarts_.clear();  // the user asked: a fresh allowance
    if (view_.controller) {
        (void)view_.controller->put_IsVisible(TRUE);
        if (window_spec_.restart_address) navigate(*window_spec_.restart_address);
    } else {
        first_address_ = window_spec_.restart_address;
    }
    give_focus_to_page();
}

void WebWindow::reload_hung_page() {
    // The reference's way back from a page that does not answer: the view closed and
    // made again (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_processfailed,
    // its example). Its renderer ends with it, and a view closed on purpose reports no
    // process failure to recovery.
    std::optional<std::string> page;
    if (CoText source; view_.view && SUCCEEDED(view_.view->get_Source(source.out()))) page = source.utf8();
    // After the question's part has returned: dropping the view ends that part.
    (void)host_.post(
        [this, page = std::move(page), generation = *generation_, alive = std::weak_ptr<unsigned>(generation_)] {
            const auto current = alive.lock();
            if (!current || *current != generation || !view_.view) return;
            drop_view();
            if (page && !page->empty())
                first_address_ = *page;
            else
                first_address_ = window_spec_.address;
            make_view();
        });
}

void WebWindow::browser_process_lost() {
    // Whatever the window shows next comes from its restart address.
    first_address_ = window_spec_.restart_address;
    host_.browser_process_lost();
}

Result<void> WebWindow::unminimise() {
    if (!window_) return Error{"window " + window_spec_.label + " is gone"};
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    return {};
}

Result<void> WebWindow::show() {
    if (!window_) return Error{"window " + window_spec_.label + " is gone"};
    if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOW);
    return {};
}

Result<void> WebWindow::focus() {
    if (!window_) return Error{"window " + window_spec_.label + " is gone"};
    // A second start has let this process come forward (AllowSetForegroundWindow).
    SetForegroundWindow(window_);
    BringWindowToTop(window_);
    give_focus_to_page();
    return {};
}

Result<void> WebWindow::print() {
    if (!view_.view) return Error{"window " + window_spec_.label + " has no page to print"};
    ComPtr<ICoreWebView2_16> printing;
    if (FAILED(view_.view.As(&printing))) return Error{"this runtime cannot print"};
    // The system's own dialog, owned by the window: the page has no say in it.
    const HRESULT shown = printing->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM);
    if (FAILED(shown)) return hresult_error("cannot show the print dialog", shown);
    return {};
}

}  // namespace quillora::shell::win32
