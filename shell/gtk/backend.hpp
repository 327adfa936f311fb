#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "authentication.hpp"
#include "gobject_ptr.hpp"
#include "quillora/shell/application.hpp"
#include "quillora/shell/backend_builder.hpp"
#include "quillora/shell/window_registry.hpp"
#include "window_state_store.hpp"

namespace quillora::shell::gtk {

class GtkOpener final : public Opener {
public:
    Result<void> open_url(const std::string& url) override;
    Result<void> open_path(const std::filesystem::path& path) override;
    std::optional<std::string> content_type(const std::filesystem::path& path) override;
};

class GtkDialogs final : public Dialogs {
public:
    void show(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) override;
};

class GtkPaths final : public Paths {
public:
    Result<std::filesystem::path> downloads_folder() override;
    std::optional<std::filesystem::path> web_data_folder() override { return web_data_folder_; }

    std::optional<std::filesystem::path> web_data_folder_;  // set with the web context
};

// The user's Downloads folder as the desktop names it now, made when it is not
// there yet; none when unset.
std::optional<std::filesystem::path> user_downloads_folder();

struct WebWindow;
class NetworkProcessWatch;
class DownloadProgress;

using detail::BackendSettings;

// Handles to the backend are strong, so a task queued from a worker never
// finds it gone. The windows' hooks hold such handles; the registry is emptied
// when the loop ends, which lets the backend go.
class GtkBackend final : public detail::Backend, public std::enable_shared_from_this<GtkBackend> {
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
    Opener& opener() override { return opener_; }
    Dialogs& dialogs() override { return dialogs_; }
    Paths& paths() override { return paths_; }
    Result<std::string> fetch_https(const HttpsRequest& request) override;

    AppHandle handle() { return AppHandle(shared_from_this()); }
    WebWindow* window_entry(std::string_view label);
    WebWindow* window_for_view(WebKitWebView* view);
    const BackendSettings& settings() const { return settings_; }
    const std::optional<std::filesystem::path>& zoom_file() const { return zoom_file_; }
    WebKitWebContext* web_context() const { return web_context_; }
    // None without the question's texts: the engine's own box asks.
    AuthenticationQuestions* authentication_questions() const { return authentication_questions_.get(); }
    // The run's answers to proxies and sites, for the program's own transfers too.
    const std::shared_ptr<RunCredentials>& run_credentials() const { return run_credentials_; }
    const std::shared_ptr<const CredentialStore>& credential_store() const { return credential_store_; }
    // A new network process, with nothing of the old one's session: its windows
    // recover as from its loss. False when there was none to end.
    bool renew_network_session();

private:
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
    std::shared_ptr<RunCredentials> run_credentials_ = std::make_shared<RunCredentials>();
    std::shared_ptr<const CredentialStore> credential_store_;
    std::unique_ptr<AuthenticationQuestions> authentication_questions_;
    WindowRegistry<WebWindow> windows_;
    std::atomic<bool> loop_ended_{false};
    bool set_up_ = false;
    std::optional<Error> setup_error_;
    GtkOpener opener_;
    GtkDialogs dialogs_;
    GtkPaths paths_;
};

}  // namespace quillora::shell::gtk
