#include "web_window.hpp"

#include <array>
#include <cmath>

#include "backend.hpp"
#include "command_bridge.hpp"
#include "compat.hpp"
#include "gobject_ptr.hpp"
#include "print_dialog.hpp"
#include "renderer_recovery.hpp"

namespace quillora::shell::gtk {
namespace {

std::optional<Url> url_of(const char* uri) {
    if (!uri) return std::nullopt;
    return split_url(uri);
}

const char* request_uri(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Middle-click and Ctrl- or Shift-click ask for a new window as surely as
// target="_blank" does.
bool asks_for_new_window(WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    const guint button = webkit_navigation_action_get_mouse_button(action);
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    return button == 2 || (button == 1 && (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
}

void hand_to_new_window_hook(WebWindow& window, const char* uri) {
    if (!window.window_spec.new_window) return;
    if (auto url = url_of(uri)) window.window_spec.new_window(NewWindowRequest{std::move(*url)});
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          WebWindow* window) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        hand_to_new_window_hook(*window, request_uri(action));
        // Ignored here, the engine never asks "create" for the same click.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;

    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (asks_for_new_window(action)) {
        hand_to_new_window_hook(*window, request_uri(action));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (!window->window_spec.navigation) return FALSE;
    // This decision may be for a frame inside the page: the engine does not say.
    const auto url = url_of(request_uri(action));
    const bool load =
        url && window->window_spec.navigation(NavigationRequest{*url, FrameScope::Unknown,
                                                         webkit_navigation_action_is_user_gesture(action) != FALSE}) ==
                   NavigationVerdict::Load;
    if (load)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

constexpr const char* refused_load_key = "quillora-refused-load";

// Asks about a load the top frame has really begun. Stopping it cancels the
// request before any answer can commit, so the page stays as it was.
void check_top_frame_load(WebKitWebView* view, WebWindow& window, const char* uri) {
    if (!window.window_spec.navigation) return;
    const auto url = url_of(uri);
    if (url && window.window_spec.navigation(NavigationRequest{*url, FrameScope::TopFrame, false}) == NavigationVerdict::Load)
        return;
    g_object_set_data(G_OBJECT(view), refused_load_key, GINT_TO_POINTER(1));
    webkit_web_view_stop_loading(view);
}

// The view's main resource is the top frame's document, so this tells the top
// frame's loads from those of frames inside the page. load-changed cannot:
// at STARTED the view still reports the previous page's URI.
void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                              WebWindow* window) {
    if (webkit_web_view_get_main_resource(view) != resource) return;
    check_top_frame_load(view, *window, webkit_uri_request_get_uri(request));
}

// A refused load may already have failed on its own (a name that does not
// resolve fails at once); its error page must not replace the page either.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char*, GError*, WebWindow*) {
    return g_object_get_data(G_OBJECT(view), refused_load_key) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebWindow* window) {
    // Only the top frame reaches load-changed; after a redirect the view
    // already reports the new target, whose request has not been sent yet.
    if (event == WEBKIT_LOAD_REDIRECTED) check_top_frame_load(view, *window, webkit_web_view_get_uri(view));
    if (event == WEBKIT_LOAD_STARTED) g_object_set_data(G_OBJECT(view), refused_load_key, nullptr);
    // A refused load ends as "finished" on the old page: that is no new page.
    if (event == WEBKIT_LOAD_FINISHED && g_object_steal_data(G_OBJECT(view), refused_load_key)) return;

    if (!window->window_spec.page_load) return;
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    if (const auto url = url_of(webkit_web_view_get_uri(view)))
        window->window_spec.page_load(*url, event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished);
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, WebWindow* window) {
    hand_to_new_window_hook(*window, request_uri(action));
    return nullptr;  // never a window of the engine's own
}

// Pages are granted no device and no permission, so every request is refused
// here, without a prompt: the engine's own default lets pointer lock through.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, WebWindow*) {
    webkit_permission_request_deny(request);
    return TRUE;
}

// A page that asks first hears what its request would get.
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, WebWindow*) {
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

constexpr std::array<double, 13> zoom_steps{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

void step_zoom(WebKitWebView* view, int direction) {
    const double current = webkit_web_view_get_zoom_level(view);
    double next = current;
    if (direction > 0) {
        for (const double step : zoom_steps)
            if (step > current + 1e-3) {
                next = step;
                break;
            }
    } else {
        for (auto it = zoom_steps.rbegin(); it != zoom_steps.rend(); ++it)
            if (*it < current - 1e-3) {
                next = *it;
                break;
            }
    }
    webkit_web_view_set_zoom_level(view, next);
}

gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, WebWindow* window) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK &&
        (event->state & gtk_accelerator_get_default_mod_mask()) != (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
        return FALSE;
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            step_zoom(window->web_view, +1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            step_zoom(window->web_view, -1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(window->web_view, 1.0);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean on_zoom_scroll(GtkWidget*, GdkEventScroll* event, WebWindow* window) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
    if (std::abs(dy) < 1e-6) return TRUE;
    step_zoom(window->web_view, dy < 0 ? +1 : -1);
    return TRUE;
}

void add_top_frame_scripts(WebKitUserContentManager* content, const std::vector<std::string>& scripts) {
    for (const auto& source : scripts) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
}

}  // namespace

Result<void> realise_web_window(WebWindow& entry, WebKitWebContext* context, GtkApplication* application) {
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    add_top_frame_scripts(content.get(), entry.window_spec.top_frame_scripts);
    add_bridge_script(content.get());

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content.get(), nullptr));
    if (!view) return Error{"cannot create the web view of window " + entry.label};
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    GtkWidget* window = gtk_application_window_new(application);
    if (!window) return Error{"cannot create window " + entry.label};
    entry.window = GTK_WINDOW(window);
    entry.web_view = WEBKIT_WEB_VIEW(view);

    gtk_window_set_title(entry.window, entry.window_spec.title.c_str());
    gtk_window_set_default_size(entry.window, entry.window_spec.inner_size.width, entry.window_spec.inner_size.height);
    gtk_window_set_position(entry.window, GTK_WIN_POS_CENTER);
    if (entry.window_spec.minimum_size) {
        GdkGeometry hints{};
        hints.min_width = entry.window_spec.minimum_size->width;
        hints.min_height = entry.window_spec.minimum_size->height;
        gtk_window_set_geometry_hints(entry.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_container_add(GTK_CONTAINER(window), view);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &entry);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &entry);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), &entry);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &entry);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &entry);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &entry);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), &entry);
    attach_print_dialog(WEBKIT_WEB_VIEW(view));
    attach_renderer_recovery(entry);
    if (entry.window_spec.zoom_shortcuts) {
        g_signal_connect(window, "key-press-event", G_CALLBACK(on_zoom_key), &entry);
        g_signal_connect(view, "scroll-event", G_CALLBACK(on_zoom_scroll), &entry);
    }

    webkit_web_view_load_uri(entry.web_view, entry.window_spec.address.c_str());
    // A print document travels inside its address; the engine has it now.
    std::string().swap(entry.window_spec.address);
    return {};
}

namespace {

constexpr const char* download_state_key = "quillora-download";

// What a download carries from start to end. The hook is a copy, so the end
// is still reported when the window has gone.
struct DownloadState {
    DownloadHook hook;
    bool end_reported = false;
};

std::filesystem::path proposed_folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return downloads ? downloads : g_get_home_dir();
}

std::string request_uri_of(WebKitDownload* download) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return uri ? uri : "";
}

bool something_at(const std::filesystem::path& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK);
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, DownloadState& state) {
    DownloadEvent event = DownloadRequested{request_uri_of(download), proposed_folder() / (suggested ? suggested : "")};
    const bool go_on = state.hook(event);
    const auto& answer = std::get<DownloadRequested>(event);
    if (!go_on) {
        state.end_reported = true;  // it never went on, so it has no end to tell
        webkit_download_cancel(download);
        return TRUE;
    }
    // A download that fails deletes its destination, and without leave to
    // overwrite one that exists it does fail: stop it before it has a
    // destination, so the file already there stays as it is.
    if (answer.existing == ExistingDestination::Keep && something_at(answer.destination)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, answer.existing == ExistingDestination::Replace);
    webkit_download_set_destination(download, answer.destination.c_str());
    return TRUE;
}

// The engine reports a failure and then an end; the hook hears one of them.
void report_end(WebKitDownload* download, DownloadState& state, bool success) {
    if (state.end_reported) return;
    state.end_reported = true;
    std::optional<std::filesystem::path> written;
    if (const char* destination = webkit_download_get_destination(download); destination && success)
        written = destination;
    DownloadEvent event = DownloadFinished{request_uri_of(download), std::move(written), success};
    (void)state.hook(event);
}

}  // namespace

void attach_download(WebWindow& window, WebKitDownload* download) {
    // Without a hook the engine's own behaviour holds.
    if (!window.window_spec.download) return;
    auto* state = new DownloadState{window.window_spec.download};
    g_object_set_data_full(G_OBJECT(download), download_state_key, state,
                           +[](gpointer data) { delete static_cast<DownloadState*>(data); });
    connect<gboolean(WebKitDownload*, const gchar*)>(
        download, "decide-destination",
        [state](WebKitDownload* d, const gchar* suggested) { return decide_destination(d, suggested, *state); });
    connect<void(WebKitDownload*, GError*)>(download, "failed",
                                            [state](WebKitDownload* d, GError*) { report_end(d, *state, false); });
    connect<void(WebKitDownload*)>(download, "finished", [state](WebKitDownload* d) { report_end(d, *state, true); });
}

WebWindow* GtkWindowRef::entry() const { return backend_.window_entry(label_); }

Result<void> GtkWindowRef::unminimise() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    gtk_window_deiconify(w->window);
    return {};
}

Result<void> GtkWindowRef::show() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    gtk_widget_show(GTK_WIDGET(w->window));
    return {};
}

Result<void> GtkWindowRef::focus() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    // A real timestamp, so the window manager's focus-stealing prevention
    // lets the window come forward.
    guint32 timestamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) timestamp = gdk_x11_get_server_time(gdk_window);
#endif
    gtk_window_present_with_time(w->window, timestamp);
    gtk_widget_grab_focus(GTK_WIDGET(w->web_view));
    return {};
}

Result<void> GtkWindowRef::print() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    webkit_web_view_evaluate_javascript(w->web_view, "window.print()", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return {};
}

}  // namespace quillora::shell::gtk
