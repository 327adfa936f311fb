#include "backend.hpp"

#include <knownfolders.h>
#include <shobjidl.h>

#include <system_error>

#include "com_handler.hpp"
#include "environment_options.hpp"
#include "quillora/shell/failure_log.hpp"
#include "hresult_error.hpp"
#include "https_fetch.hpp"
#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/shell_texts.hpp"
#include "text_encoding.hpp"
#include "web_window.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr wchar_t web_language[] = L"pt-BR";

std::wstring dispatch_class_of(const std::string& application_id) {
    return utf16_lenient(application_id) + L".dispatch";
}

class Win32WindowRef final : public Window {
public:
    Win32WindowRef(Win32Backend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}
    Result<void> unminimise() override {
        return with_window([](WebWindow& w) { return w.unminimise(); });
    }
    Result<void> show() override {
        return with_window([](WebWindow& w) { return w.show(); });
    }
    Result<void> focus() override {
        return with_window([](WebWindow& w) { return w.focus(); });
    }
    Result<void> print() override {
        return with_window([](WebWindow& w) { return w.print(); });
    }

private:
    template <class Action>
    Result<void> with_window(Action action) {
        WebWindow* window = backend_.window_entry(label_);
        if (!window) return Error{"window " + label_ + " is gone"};
        return action(*window);
    }
    Win32Backend& backend_;
    std::string label_;
};

}  // namespace

Win32Backend::Win32Backend(BackendSettings settings, HINSTANCE instance)
    : settings_(std::move(settings)), instance_(instance) {}

Win32Backend::~Win32Backend() {
    windows_.clear();
    closed_windows_.clear();
    environment_.Reset();
    if (dispatch_) DestroyWindow(dispatch_);
    instance_guard_.reset();
    if (com_ready_) CoUninitialize();
}

Result<bool> Win32Backend::claim_instance() {
    // The runtime's objects live in this thread's apartment, and so do their events.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return hresult_error("cannot start COM", com);
    com_ready_ = true;
    // The manifest says so too; this covers a start whose manifest was not read.
    (void)SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The same identity as the Start menu's shortcut, so the taskbar puts the windows with it.
    const std::wstring identity = utf16_lenient(settings_.configuration.application_id);
    if (const HRESULT named = SetCurrentProcessExplicitAppUserModelID(identity.c_str()); FAILED(named))
        log_failure("the taskbar identity was not set",
                    hresult_error("SetCurrentProcessExplicitAppUserModelID", named).description);
    dialogs_.answer_through([backend = weak_from_this()](std::function<void()> task) {
        const auto alive = backend.lock();
        return alive && alive->queue(std::move(task));
    });

    if (settings_.single_instance) {
        auto& guard = instance_guard_.emplace(settings_.configuration.application_id, instance_);
        auto claimed =
            guard.claim(this_process_start(), [this](Handover handover) { receive_handover(std::move(handover)); });
        if (!claimed) {
            // Without the guard there is no instance to find or hand over to:
            // run alone rather than not at all.
            log_failure("running without the single-instance guard", claimed.error().description);
            instance_guard_.reset();
        } else if (claimed.value() == InstanceClaim::HandedOver) {
            return true;
        }
    }

    // Windows' "restart my apps" and an installer's Restart Manager bring the
    // program back after an update or a sign-in. Not after a crash or a hang:
    // one at start would come back again and again, and the user who met it
    // did not ask for the program to return.
    if (const HRESULT registered = RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);
        FAILED(registered))
        log_failure("the program will not come back after an update",
                    hresult_error("RegisterApplicationRestart", registered).description);

    if (auto made = make_dispatch_window(); !made) return made.error();
    if (settings_.window_state) {
        if (auto roaming = known_folder(FOLDERID_RoamingAppData, "roaming application data"))
            window_state_.emplace(roaming.value() / path_from_utf8(settings_.window_state->folder_name) /
                                  path_from_utf8(settings_.window_state->file_name));
        else
            log_failure("windows will not be remembered", roaming.error().description);
    }
    return false;
}

Result<void> Win32Backend::make_dispatch_window() {
    const auto class_name = dispatch_class_of(settings_.configuration.application_id);
    WNDCLASSEXW definition{};
    definition.cbSize = sizeof definition;
    definition.lpfnWndProc = dispatch_procedure;
    definition.hInstance = instance_;
    definition.lpszClassName = class_name.c_str();
    if (!RegisterClassExW(&definition) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return last_error("cannot register the dispatch window");
    dispatch_ = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
    if (!dispatch_) return last_error("cannot create the dispatch window");
    return {};
}

LRESULT CALLBACK Win32Backend::dispatch_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Backend*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == run_tasks_message) {
        self->run_tasks();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Backend::receive_handover(Handover handover) {
    if (!set_up_) {
        early_handovers_.push_back(std::move(handover));
        return;
    }
    // Out of the sender's call: it need not wait for the window to come forward.
    (void)queue([this, handover = std::move(handover)]() mutable { second_start(std::move(handover)); });
}

void Win32Backend::second_start(Handover handover) {
    if (!settings_.single_instance || !settings_.single_instance->on_second_start) return;
    settings_.single_instance->on_second_start(handle(), std::move(handover.arguments),
                                               std::move(handover.working_directory));
}

Result<void> Win32Backend::run_primary() {
    create_environment();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    end_loop();
    if (setup_error_) return *setup_error_;
    return {};
}

void Win32Backend::end_loop() {
    {
        const std::lock_guard lock(tasks_mutex_);
        loop_ended_ = true;
        tasks_.clear();
    }
    windows_.clear();
    closed_windows_.clear();
    if (window_state_)
        if (auto saved = window_state_->save(); !saved)
            log_failure("the window state was not saved", saved.error().description);
    environment_.Reset();
}

void Win32Backend::create_environment() {
    environment_pending_ = true;
    if (!user_data_folder_) {
        if (auto local = known_folder(FOLDERID_LocalAppData, "local application data"))
            user_data_folder_ = local.value() / path_from_utf8(settings_.configuration.application_id) / L"WebView2";
        else
            log_failure("the web data folder is not known", local.error().description);
    }
    // Made again each time: a reset has moved it aside.
    if (user_data_folder_) {
        std::error_code error;
        std::filesystem::create_directories(*user_data_folder_, error);
        if (error) log_failure("the web data folder cannot be made", error.message());
    }
    EnvironmentSettings environment_settings;
    environment_settings.language = web_language;
    // The built-in pages ask for nothing across origins. Calls go by web
    // messages, whose sender the runtime names: the bridge has no scheme here.
    environment_settings.schemes.push_back({utf16_lenient(builtin_pages_scheme), {}, true, true});
    const auto options = make_environment_options(environment_settings);
    auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [backend = shared_from_this()](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            backend->environment_created(result, environment);
            return S_OK;
        });
    const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, user_data_folder_ ? user_data_folder_->c_str() : nullptr, options.Get(), completed.Get());
    if (FAILED(started)) environment_created(started, nullptr);
}

void Win32Backend::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
    environment_pending_ = false;
    if (FAILED(result) || !environment) {
        start_failed(FAILED(result) ? result : E_POINTER);
        return;
    }
    environment_ = environment;
    paths_.engine_data_in(user_data_folder_);
    if (!set_up_) {
        run_set_up();
        return;
    }
    windows_.each([](WebWindow& window) { window.make_view(); });
}

// The usual causes are a damaged data folder or one in use with other options
// (0x8007139F) and a runtime folder an update removed (0x80070002): trying
// again, or starting from fresh data, is the user's way out.
void Win32Backend::start_failed(HRESULT result) {
    const Error failure = hresult_error("the web runtime did not start", result);
    log_failure("the program cannot open", failure.description);
    if (start_question_open_) return;
    const auto& texts = settings_.configuration.start_failure;
    if (!texts) {
        if (!set_up_) {
            setup_error_ = failure;
            PostQuitMessage(1);
        }
        return;
    }
    // Whatever comes next starts from a new environment, with nothing held of the old one.
    windows_.each([](WebWindow& window) { window.drop_view(); });
    environment_.Reset();
    start_question_open_ = true;
    ask_start_failure(
        *texts, result,
        [backend = weak_from_this()](std::function<void()> task) {
            const auto alive = backend.lock();
            return alive && alive->queue(std::move(task));
        },
        [this, failure](StartFailureChoice choice) {
            start_question_open_ = false;
            if (choice == StartFailureChoice::Close) {
                setup_error_ = failure;
                PostQuitMessage(1);
                return;
            }
            if (choice == StartFailureChoice::Reset) reset_web_data();
            create_environment();
        });
}

void Win32Backend::reset_web_data() {
    if (!user_data_folder_) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (auto moved = move_aside(*user_data_folder_, now); !moved)
        log_failure("the web data was not reset", moved.error().description);
}

void Win32Backend::view_failed(HRESULT result) {
    if (environment_pending_) return;  // a new environment is on its way; its views come after it
    start_failed(result);
}

void Win32Backend::session_ending(bool close_app) {
    windows_.each([](WebWindow& window) { window.remember_state(); });
    if (window_state_)
        if (auto saved = window_state_->save(); !saved)
            log_failure("the window state was not saved", saved.error().description);
    if (!close_app || closing_for_session_) return;
    // Closed as their close boxes would, out of the message that asked.
    closing_for_session_ = true;
    windows_.each([](WebWindow& window) { PostMessageW(window.native(), WM_CLOSE, 0, 0); });
}

void Win32Backend::run_set_up() {
    set_up_ = true;
    if (settings_.setup) {
        if (auto result = settings_.setup(handle()); !result) {
            setup_error_ = result.error();
            PostQuitMessage(1);
            return;
        }
    }
    for (auto& handover : std::exchange(early_handovers_, {})) second_start(std::move(handover));
    if (windows_.empty()) PostQuitMessage(0);
}

bool Win32Backend::queue(std::function<void()> task) {
    {
        const std::lock_guard lock(tasks_mutex_);
        if (loop_ended_ || !dispatch_) return false;
        tasks_.push_back(std::move(task));
    }
    // A message lost to a full queue is made up for by the next one: each
    // drains every task waiting.
    (void)PostMessageW(dispatch_, run_tasks_message, 0, 0);
    return true;
}

void Win32Backend::run_tasks() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(tasks_mutex_);
            if (tasks_.empty() || loop_ended_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

std::unique_ptr<Window> Win32Backend::find_window(std::string_view label) {
    if (!window_entry(label)) return nullptr;
    return std::make_unique<Win32WindowRef>(*this, std::string(label));
}

WebWindow* Win32Backend::window_entry(std::string_view label) { return windows_.find(label); }

Result<void> Win32Backend::build_window(WindowSpec window_spec) {
    if (auto refused = windows_.refusal(window_spec)) return *refused;
    const std::string label = window_spec.label;
    auto window = WebWindow::create(*this, std::move(window_spec));
    if (!window) {
        // The page hears only that the window was not made; the cause is for support.
        log_failure("a window could not be made", window.error().description);
        return Error{texts::window_not_made(label)};
    }
    windows_.add(label, std::move(window.value()));
    return {};
}

void Win32Backend::browser_process_lost() {
    // Out of the failed view's own report, which every window gets at once.
    (void)queue([this] {
        if (environment_pending_ || !environment_) return;
        windows_.each([](WebWindow& window) { window.drop_view(); });
        environment_.Reset();
        create_environment();
    });
}

void Win32Backend::window_closed(const std::string& label) {
    auto window = windows_.take(label);
    if (!window) return;
    closed_windows_.push_back(std::move(window));
    (void)queue([this] { closed_windows_.clear(); });
    if (windows_.empty() && set_up_) PostQuitMessage(0);
}

Result<std::string> Win32Backend::fetch_https(const HttpsRequest& request) { return fetch_over_winhttp(request); }

}  // namespace quillora::shell::win32
