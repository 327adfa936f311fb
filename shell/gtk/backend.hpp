#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>

#include "authentication.hpp"
#include "facilities.hpp"
#include "gobject_ptr.hpp"
#include "quillora/shell/application.hpp"
#include "quillora/shell/backend_builder.hpp"
#include "quillora/shell/window_registry.hpp"
#include "window_host.hpp"
#include "window_state_store.hpp"

namespace quillora::shell::gtk {

struct WebWindow;
class NetworkProcessWatch;
class DownloadProgress;

using detail::BackendSettings;

// Handles to the backend are strong, so a task queued from a worker never
// finds it gone. The windows' hooks hold such handles; the registry is emptied
// when the loop ends, which lets the backend go.
class GtkBackend final : public detail::BackendWithFacilities<GtkOpener, GtkDialogs, GtkPaths>,
                         public WindowHost,
                         public std::enable_shared_from_this<GtkBackend> {
public:
    explicit GtkBackend(BackendSettings settings);
    ~GtkBackend() override;

    // Registers with the session; true when another instance already runs.
    Result<bool> register_instance();
    Result<void> run_primary();
    void hand_over_to_primary();

    bool queue(std::function<void()> task) override;
    std::unique_ptr<Window> find_window(std::string_view label) override;
    Result<void> build_window(WindowSpec window_spec) override;
    Result<std::string> fetch_https(const HttpsRequest& request) override;

    // WindowHost
    const AppConfiguration& configuration() const override { return settings_.configuration; }
    const CommandHandler& command_handler() const override { return settings_.command_handler; }
    AppHandle handle() override { return AppHandle(shared_from_this()); }
    WindowView* window_view(std::string_view label) override;
    WindowView* window_view_of(WebKitWebView* view) override;
    const std::optional<std::filesystem::path>& zoom_file() const override { return zoom_file_; }
    AuthenticationQuestions* authentication_questions() const override { return authentication_questions_.get(); }
    bool renew_network_session() override;
    void notification_permissions_changed() override;

private:
    WebWindow* window_entry(std::string_view label);
    WebWindow* window_for_view(WebKitWebView* view);
    Result<void> create_application(bool unique);
    void on_startup();
    int on_command_line(GApplicationCommandLine* command_line);
    void prepare_web_context();
    void forget_window(WebWindow* window);

    BackendSettings settings_;
    GtkApplication* application_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;  // made once, kept until the program ends
    std::optional<std::filesystem::path> zoom_file_;
    std::optional<WindowStateStore> window_state_;
    std::unique_ptr<NetworkProcessWatch> network_watch_;
    std::unique_ptr<DownloadProgress> download_progress_;
    // The run's answers to proxies and sites, for the program's own transfers too.
    std::shared_ptr<RunCredentials> run_credentials_ = std::make_shared<RunCredentials>();
    std::shared_ptr<const CredentialStore> credential_store_;
    std::unique_ptr<AuthenticationQuestions> authentication_questions_;
    WindowRegistry<WebWindow> windows_;
    std::atomic<bool> loop_ended_{false};
    bool set_up_ = false;
    std::optional<Error> setup_error_;
};

}  // namespace quillora::shell::gtk
