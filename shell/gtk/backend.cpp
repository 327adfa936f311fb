#include "backend.hpp"

#include <malloc.h>

#include <filesystem>

#include "builtin_scheme.hpp"
#include "command_bridge.hpp"
#include "compat.hpp"
#include "download_progress.hpp"
#include "engine_workarounds.hpp"
#include "quillora/shell/failure_log.hpp"
#include "https_fetch.hpp"
#include "network_process_watch.hpp"
#include "permission_requests.hpp"
#include "spell_checking.hpp"
#include "web_data.hpp"
#include "web_window.hpp"
#include "window_downloads.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr guint web_process_memory_limit_mb = 1024;
// How long a transfer of the program's own waits for the user's answer to a proxy's question.
constexpr std::chrono::minutes wait_for_proxy_answer{3};

struct QueuedTask {
    std::function<void()> run;
};

void set_window_icons(const AppConfiguration& configuration) {
    GList* icons = nullptr;
    for (const auto& png : configuration.icons) {
        auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
        if (!loader) continue;
        const bool loaded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
                            gdk_pixbuf_loader_close(loader.get(), nullptr);
        // The loader owns the pixbuf and goes at the end of this pass, so the list takes its own
        // reference. An icon that fails to decode is skipped and the others still count.
        if (GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
            icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

GtkBackend::GtkBackend(BackendSettings settings)
    : settings_(std::move(settings)),
      credential_store_(std::make_shared<const CredentialStore>(settings_.configuration.application_id)) {}

GtkBackend::~GtkBackend() {
    if (application_) g_object_unref(application_);
}

// In the primary, g_application_register emits "startup" before it returns, so the web context is
// ready when this gives false. What GDK reads on opening the display therefore has to be set
// before create_application.
Result<bool> GtkBackend::register_instance() {
    prepare_engine_rendering();
    // Only X11 lets a window's position be set and read back.
    gdk_set_allowed_backends("x11,wayland");
    g_set_prgname(settings_.configuration.application_id.c_str());
    g_set_application_name(settings_.configuration.product_name.c_str());

    if (auto unique = create_application(settings_.single_instance.has_value()); !unique) {
        // Without a session bus there is no instance to find or hand over to:
        // run alone rather than not at all.
        log_failure("running without the single-instance guard", unique.error().description);
        // create_application overwrites application_, so the failed one is released first. If the
        // identifier itself was invalid it is null here, and the second attempt fails the same way
        // and returns its error.
        g_clear_object(&application_);
        if (auto alone = create_application(false); !alone) return alone.error();
    }

    // A remote instance gets no "startup" and builds no windows, so it needs no window state.
    if (g_application_get_is_remote(G_APPLICATION(application_))) return true;
    if (settings_.window_state) {
        const auto folder = std::filesystem::path(g_get_user_config_dir()) / settings_.window_state->folder_name;
        window_state_.emplace(folder / settings_.window_state->file_name);
    }
    return false;
}

// With G_APPLICATION_HANDLES_COMMAND_LINE every start, the first included, arrives as
// "command-line" in the primary. G_APPLICATION_NON_UNIQUE skips the search for another instance,
// so such an application is never remote.
Result<void> GtkBackend::create_application(bool unique) {
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    application_ = gtk_application_new(settings_.configuration.application_id.c_str(), flags);
    if (!application_) return Error{"the application identifier is not valid"};

    // Connected before registering: "startup" fires inside g_application_register and would
    // otherwise be missed.
    connect<void(GApplication*)>(application_, "startup", [this](GApplication*) { on_startup(); });
    connect<int(GApplication*, GApplicationCommandLine*)>(
        application_, "command-line",
        [this](GApplication*, GApplicationCommandLine* command_line) { return on_command_line(command_line); });

    GErrorPtr error;
    if (!g_application_register(G_APPLICATION(application_), nullptr, error.out()))
        return Error{std::string("cannot register with the session: ") + error.message()};
    return {};
}

void GtkBackend::hand_over_to_primary() {
    // Sends our arguments and working directory to the running instance; what
    // it answers, or whether it answers at all, does not change our status.
    char program[] = "quillora";
    char* argv[] = {program, nullptr};
    (void)g_application_run(G_APPLICATION(application_), 1, argv);
}

Result<void> GtkBackend::run_primary() {
    char program[] = "quillora";
    char* argv[] = {program, nullptr};
    g_application_run(G_APPLICATION(application_), 1, argv);
    loop_ended_ = true;
    windows_.clear();
    authentication_questions_.reset();
    if (window_state_)
        if (auto saved = window_state_->save(); !saved)
            log_failure("the window state was not saved", saved.error().description);
    if (setup_error_) return *setup_error_;
    return {};
}

// GTK's own "startup" handler runs before connected ones, so the display is open by now.
void GtkBackend::on_startup() {
    set_window_icons(settings_.configuration);
    prepare_web_context();
}

void GtkBackend::prepare_web_context() {
    // One context for every window, so print windows see the main window's sign-in.
    auto web_data = prepare_web_data(settings_.configuration.application_id);
    // The engine keeps what pages leave behind (each decoded picture among it) until a
    // web process passes a third of its limit, by default the computer's memory up to
    // 3 GB: a window left open for days would hold a gigabyte. A third of this is plenty
    // for the service's pages.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, web_process_memory_limit_mb);
    web_context_ =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", web_data.manager.get(),
                                        "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    // The program's own questions and the secret service are the one place for user names and passwords.
    webkit_website_data_manager_set_persistent_credential_storage_enabled(web_data.manager.get(), FALSE);
    if (settings_.configuration.authentication)
        authentication_questions_ = std::make_unique<AuthenticationQuestions>(
            *this, *settings_.configuration.authentication, run_credentials_, credential_store_);
    zoom_file_ = std::move(web_data.zoom_file);
    if (zoom_file_) paths_.engine_data_in(zoom_file_->parent_path());
    // Before the first web view: the engine's web processes run confined.
    webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
    enable_spell_checking(web_context_);
    register_builtin_scheme(web_context_, settings_.configuration.builtin_pages, *this);
    register_command_bridge(web_context_, *this);
    connect<void(WebKitWebContext*)>(web_context_, "initialize-notification-permissions",
                                     [this](WebKitWebContext*) { notification_permissions_changed(); });
    network_watch_ = std::make_unique<NetworkProcessWatch>(windows_);
    download_progress_ =
        std::make_unique<DownloadProgress>(windows_, g_application_get_dbus_connection(G_APPLICATION(application_)),
                                           settings_.configuration.application_id);
    connect<void(WebKitWebContext*, WebKitDownload*)>(
        web_context_, "download-started", [this](WebKitWebContext*, WebKitDownload* download) {
            auto* window = window_for_view(webkit_download_get_web_view(download));
            if (!window) return;
            attach_download(window->window_spec.downloads, download);
            if (window->window_spec.downloads) download_progress_->follow(*window, download);
        });
}

// Called once for this process's own start and then once for each later start handed over to it.
// The return value becomes the exit status of the process that sent the command line.
int GtkBackend::on_command_line(GApplicationCommandLine* command_line) {
    if (set_up_) {
        std::vector<std::string> arguments;
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
        for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
        g_strfreev(argv);
        const char* cwd = g_application_command_line_get_cwd(command_line);
        if (settings_.single_instance && settings_.single_instance->on_second_start)
            settings_.single_instance->on_second_start(handle(), std::move(arguments), cwd ? cwd : "");
        return 0;
    }
    // Set before the setup step runs, so a command line arriving meanwhile counts as a second
    // start, and a failed setup is not tried again.
    set_up_ = true;
    if (!settings_.setup) return 0;
    if (auto result = settings_.setup(handle()); !result) {
        setup_error_ = result.error();
        g_application_quit(G_APPLICATION(application_));
    }
    return 0;
}

// Called from a worker while the loop runs, the task waits for the main thread. Called on the main
// thread inside the loop, it runs at once, before queue returns, so callers must not count on a
// delay. False means the task was dropped.
bool GtkBackend::queue(std::function<void()> task) {
    if (loop_ended_) return false;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            static_cast<QueuedTask*>(data)->run();
            // Ends the source after one run; the destroy callback then frees the QueuedTask, also
            // when the source goes without having run.
            return G_SOURCE_REMOVE;
        },
        new QueuedTask{std::move(task)}, +[](gpointer data) { delete static_cast<QueuedTask*>(data); });
    return true;
}

std::unique_ptr<Window> GtkBackend::find_window(std::string_view label) {
    if (!window_entry(label)) return nullptr;
    return std::make_unique<GtkWindowRef>(*this, std::string(label));
}

WebWindow* GtkBackend::window_entry(std::string_view label) { return windows_.find(label); }

WindowView* GtkBackend::window_view(std::string_view label) { return window_entry(label); }

WindowView* GtkBackend::window_view_of(WebKitWebView* view) { return window_for_view(view); }

void GtkBackend::notification_permissions_changed() {
    tell_notification_permissions(web_context_, settings_.configuration.notification_permissions, handle());
}

WebWindow* GtkBackend::window_for_view(WebKitWebView* view) {
    return windows_.find_if([view](const WebWindow& window) { return window.web_view == view; });
}

bool GtkBackend::renew_network_session() { return network_watch_ && network_watch_->end_process(); }

// Any thread: the check's worker waits here, never the main loop.
Result<std::string> GtkBackend::fetch_https(const HttpsRequest& request) {
    ProxyCredentials answers;
    answers.known = [credentials = run_credentials_](const Asker& proxy) { return credentials->find(proxy); };
    answers.after_asking = [credentials = run_credentials_, store = credential_store_](
                               const Asker& proxy,
                               const std::optional<Credential>& refused) -> std::optional<Credential> {
        if (auto known = credentials->find(proxy); known && known != refused) return known;
        // First the pair kept from an earlier run, which the pages may not have asked for yet.
        if (!refused && store->service_running())
            if (auto kept = store->lookup(proxy)) return kept;
        return credentials->wait_for(proxy, refused, std::chrono::steady_clock::now() + wait_for_proxy_answer);
    };
    return fetch_https_as_pages_do(request, answers);
}

Result<void> GtkBackend::build_window(WindowSpec window_spec) {
    if (auto refused = windows_.refusal(window_spec)) return *refused;
    auto entry = std::make_unique<WebWindow>();
    entry->host = this;
    entry->label = window_spec.label;
    entry->window_spec = std::move(window_spec);
    if (auto realised = realise_web_window(*entry, web_context_, application_); !realised) return realised;

    std::string label = entry->label;
    WebWindow* window = &windows_.add(std::move(label), std::move(entry));
    if (window_state_) {
        window_state_->apply(window->window, window->label, window->window_spec.minimum_size);
        window_state_->track(window->window, window->label);
    }
    if (network_watch_) network_watch_->follow(*window);
    connect<void(GtkWidget*)>(window->window, "destroy", [this, window](GtkWidget*) { forget_window(window); });
    gtk_widget_show_all(GTK_WIDGET(window->window));
    gtk_window_present(window->window);
    return {};
}

void GtkBackend::forget_window(WebWindow* window) {
    const bool held_a_document = window->document != nullptr;
    if (!windows_.take(window->label, window)) return;
#ifdef __GLIBC__
    // A document of many megabytes passed through the heap in several copies on
    // its way here; without this glibc keeps the freed pages for itself.
    if (held_a_document) malloc_trim(0);
#endif
}

}  // namespace quillora::shell::gtk
