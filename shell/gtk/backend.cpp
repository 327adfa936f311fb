#include "backend.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "builtin_scheme.hpp"
#include "command_bridge.hpp"
#include "compat.hpp"
#include "network_process_watch.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {
namespace {

struct QueuedTask {
    std::function<void()> run;
};

std::vector<const char*>& variables_of_ours() {
    static std::vector<const char*> names;
    return names;
}

// Our own choices for the engine, which programs the opener starts must not inherit.
void set_for_the_engine(const char* name) {
    g_setenv(name, "1", FALSE);
    variables_of_ours().push_back(name);
}

// With NVIDIA's proprietary driver the engine's DMA-BUF renderer shows an
// empty window, on X11 and Wayland alike. Elsewhere (Mesa, no GPU at all) it
// works or falls back by itself, so it is left alone; and a user's own
// setting always wins.
void prefer_safe_rendering() {
    if (g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) return;
    if (g_file_test("/sys/module/nvidia", G_FILE_TEST_IS_DIR)) set_for_the_engine("WEBKIT_DISABLE_DMABUF_RENDERER");
}

bool has_gpu_render_node() {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

// Drawing without compositing, this process never uses the EGL display the
// engine opens in it anyway, and without a GPU that display is Mesa's software
// driver: some 25 MiB of driver and shader compiler, loaded before the window
// shows. The EGL dispatcher picks its vendors once, at its first call, so
// asking it then with no vendor listed leaves this process without EGL (the
// engine allows for that: without compositing its frames come in shared
// memory), while the web processes, started later with the environment as it
// was, keep theirs for WebGL.
void keep_egl_out_of_this_process() {
    constexpr const char* vendors = "__EGL_VENDOR_LIBRARY_FILENAMES";
    if (g_getenv(vendors) || g_getenv("__EGL_VENDOR_LIBRARY_DIRS")) return;
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!egl) return;
    using QueryString = const char* (*)(void* display, int name);
    if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"))) {
        constexpr int egl_extensions = 0x3055;
        g_setenv(vendors, "", TRUE);
        query(nullptr, egl_extensions);
        g_unsetenv(vendors);
    }
    dlclose(egl);
}

// Without a GPU the engine composites through Mesa's software rasteriser,
// compiling shaders on the CPU: a later first paint, a busy CPU while the
// opening screen's bar pulses and more memory than drawing straight away.
// Where there is a GPU the engine decides; a user's own setting always wins.
void prefer_fast_rendering() {
    if (g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") || has_gpu_render_node()) return;
    set_for_the_engine("WEBKIT_DISABLE_COMPOSITING_MODE");
    keep_egl_out_of_this_process();
}

void set_window_icons(const AppConfiguration& configuration) {
    GList* icons = nullptr;
    for (const auto& png : configuration.icons) {
        auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
        if (!loader) continue;
        const bool loaded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
                            gdk_pixbuf_loader_close(loader.get(), nullptr);
        if (GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
            icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

std::span<const char* const> engine_variables_set_by_us() { return variables_of_ours(); }

GtkBackend::GtkBackend(BackendSettings settings) : settings_(std::move(settings)) {}

GtkBackend::~GtkBackend() {
    if (application_) g_object_unref(application_);
}

Result<bool> GtkBackend::register_instance() {
    prefer_safe_rendering();
    prefer_fast_rendering();
    // Only X11 lets a window's position be set and read back.
    gdk_set_allowed_backends("x11,wayland");
    g_set_prgname(settings_.configuration.application_id.c_str());
    g_set_application_name(settings_.configuration.product_name.c_str());

    if (!create_application(settings_.single_instance.has_value())) {
        // Without a session bus there is no instance to find or hand over to:
        // run alone rather than not at all.
        g_clear_object(&application_);
        if (auto alone = create_application(false); !alone) return alone.error();
    }

    if (g_application_get_is_remote(G_APPLICATION(application_))) return true;
    if (settings_.window_state) {
        const auto folder = std::filesystem::path(g_get_user_config_dir()) / settings_.window_state->folder_name;
        window_state_.emplace(folder / settings_.window_state->file_name);
    }
    return false;
}

Result<void> GtkBackend::create_application(bool unique) {
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    application_ = gtk_application_new(settings_.configuration.application_id.c_str(), flags);
    if (!application_) return Error{"the application identifier is not valid"};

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
    if (window_state_) (void)window_state_->save();
    if (setup_error_) return *setup_error_;
    return {};
}

void GtkBackend::on_startup() {
    set_window_icons(settings_.configuration);
    prepare_web_context();
}

void GtkBackend::prepare_web_context() {
    web_context_ = webkit_web_context_get_default();
    // Before the first web view: the engine's web processes run confined.
    webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
    register_builtin_scheme(web_context_, settings_.configuration.builtin_pages);
    register_command_bridge(web_context_, *this);
    network_watch_ = std::make_unique<NetworkProcessWatch>(*this);
    connect<void(WebKitWebContext*, WebKitDownload*)>(
        web_context_, "download-started", [this](WebKitWebContext*, WebKitDownload* download) {
            if (auto* window = window_for_view(webkit_download_get_web_view(download))) attach_download(*window, download);
        });
}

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
    set_up_ = true;
    if (!settings_.setup) return 0;
    if (auto result = settings_.setup(handle()); !result) {
        setup_error_ = result.error();
        g_application_quit(G_APPLICATION(application_));
    }
    return 0;
}

bool GtkBackend::queue(std::function<void()> task) {
    if (loop_ended_) return false;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            static_cast<QueuedTask*>(data)->run();
            return G_SOURCE_REMOVE;
        },
        new QueuedTask{std::move(task)}, +[](gpointer data) { delete static_cast<QueuedTask*>(data); });
    return true;
}

std::unique_ptr<Window> GtkBackend::find_window(std::string_view label) {
    if (!window_entry(label)) return nullptr;
    return std::make_unique<GtkWindowRef>(*this, std::string(label));
}

WebWindow* GtkBackend::window_entry(std::string_view label) {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

WebWindow* GtkBackend::window_for_view(WebKitWebView* view) {
    for (auto& [label, window] : windows_)
        if (window->web_view == view) return window.get();
    return nullptr;
}

Result<void> GtkBackend::build_window(WindowSpec window_spec) {
    if (window_spec.label.empty()) return Error{"a window needs a label"};
    if (window_entry(window_spec.label)) return Error{"a window labelled " + window_spec.label + " is already open"};
    auto entry = std::make_unique<WebWindow>();
    entry->backend = this;
    entry->label = window_spec.label;
    entry->window_spec = std::move(window_spec);
    if (auto realised = realise_web_window(*entry, web_context_, application_); !realised) return realised;

    WebWindow* window = entry.get();
    windows_.emplace(window->label, std::move(entry));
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
    const auto it = windows_.find(window->label);
    if (it != windows_.end() && it->second.get() == window) windows_.erase(it);
}


}  // namespace quillora::shell::gtk
