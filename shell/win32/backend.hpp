#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "facilities.hpp"
#include "quillora/shell/handover.hpp"
#include "instance_guard.hpp"
#include "policy_settings.hpp"
#include "start_failure.hpp"
#include "quillora/shell/application.hpp"
#include "quillora/shell/backend_builder.hpp"
#include "quillora/shell/window_registry.hpp"
#include "window_host.hpp"
#include "window_state_store.hpp"

#include "WebView2.h"

namespace quillora::shell::win32 {

class WebWindow;

using detail::BackendSettings;

// Handles to the backend are strong, so a task queued from a worker never
// finds it gone; the windows are dropped when the loop ends.
class Win32Backend final : public detail::BackendWithFacilities<Win32Opener, Win32Dialogs, Win32Paths>,
                           public WindowHost,
                           public std::enable_shared_from_this<Win32Backend> {
public:
    Win32Backend(BackendSettings settings, HINSTANCE instance);
    ~Win32Backend() override;

    // True when another instance runs: it has been handed our arguments and
    // working directory.
    Result<bool> claim_instance();
    Result<void> run_primary();

    bool queue(std::function<void()> task) override;
    std::unique_ptr<Window> find_window(std::string_view label) override;
    Result<void> build_window(WindowSpec window_spec) override;
    Result<std::string> fetch_https(const HttpsRequest& request) override;
    PolicySetting policy_setting(std::string_view name) override { return read_policy_setting(name); }

    HINSTANCE instance() const override { return instance_; }
    const AppConfiguration& configuration() const override { return settings_.configuration; }
    const CommandHandler& command_handler() const override { return settings_.command_handler; }
    AppHandle handle() override { return AppHandle(shared_from_this()); }
    ICoreWebView2Environment* environment() const override { return environment_.Get(); }
    Paths& paths() override { return paths_; }  // the program's and the windows' alike
    WindowStateStore* window_state() override { return window_state_ ? &*window_state_ : nullptr; }
    bool post(std::function<void()> task) override { return queue(std::move(task)); }
    void browser_process_lost() override;
    void window_closed(const std::string& label) override;
    void view_failed(HRESULT result) override;
    void session_ending(bool close_app) override;

    WebWindow* window_entry(std::string_view label);

private:
    static LRESULT CALLBACK dispatch_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    Result<void> make_dispatch_window();
    void create_environment();
    void environment_created(HRESULT result, ICoreWebView2Environment* environment);
    void start_failed(HRESULT result);
    void reset_web_data();
    void run_set_up();
    void run_tasks();
    void receive_handover(Handover handover);
    void second_start(Handover handover);
    void end_loop();

    BackendSettings settings_;
    HINSTANCE instance_;
    bool com_ready_ = false;
    std::optional<InstanceGuard> instance_guard_;
    HWND dispatch_ = nullptr;  // message-only: the main thread's queue
    std::optional<std::filesystem::path> user_data_folder_;
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
    bool environment_pending_ = false;
    bool start_question_open_ = false;
    bool closing_for_session_ = false;
    std::optional<WindowStateStore> window_state_;
    WindowRegistry<WebWindow> windows_;
    std::vector<std::unique_ptr<WebWindow>> closed_windows_;  // freed from the queue, outside their own messages
    std::vector<Handover> early_handovers_;                   // came before set-up ended
    bool set_up_ = false;
    std::optional<Error> setup_error_;

    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
    bool loop_ended_ = false;  // under tasks_mutex_
};

}  // namespace quillora::shell::win32
