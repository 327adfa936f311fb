#include "load_reports.hpp"

#include <optional>
#include <string>
#include <utility>

#include "backend.hpp"
#include "quillora/shell/json_text.hpp"

namespace quillora::shell::gtk {
namespace {

LoadFailureKind kind_of(const GError* error, bool overdue) {
    // Stopping an overdue load is the only way to end it, and ends it as cancelled;
    // so does a request for a user name and password given up.
    if (overdue) return LoadFailureKind::Network;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return LoadFailureKind::Cancelled;
    if (error && error->domain == WEBKIT_POLICY_ERROR) return LoadFailureKind::Policy;
    if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) return LoadFailureKind::Policy;
    if (error && error->domain == G_TLS_ERROR) return LoadFailureKind::Tls;
    return LoadFailureKind::Network;
}

std::optional<Url> shown_entry(WebKitWebView* view) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    if (!item) return std::nullopt;
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    return uri ? split_url(uri) : std::nullopt;
}

// After the failed load has ended: loading from inside its own signal would
// start the next load before the engine has closed this one.
void show_answer(WebWindow& window, LoadFailureAnswer answer) {
    window.backend->queue([backend = window.backend, label = window.label, answer = std::move(answer)] {
        WebWindow* entry = backend->window_entry(label);
        if (!entry) return;
        if (answer.replace_shown) {
            const std::string script = "location.replace(" + json_string(answer.address) + ");";
            webkit_web_view_evaluate_javascript(entry->web_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
        } else {
            webkit_web_view_load_uri(entry->web_view, answer.address.c_str());
        }
    });
}

gboolean report(WebWindow& window, const char* failing_uri, LoadFailureKind kind) {
    if (window.top_frame_load_refused || !window.window_spec.load_failed || !failing_uri) return FALSE;
    auto url = split_url(failing_uri);
    if (!url) return FALSE;
    auto answer = window.window_spec.load_failed(LoadFailure{std::move(*url), kind, shown_entry(window.web_view)});
    if (!answer) return FALSE;
    show_answer(window, std::move(*answer));
    return TRUE;
}

void stop_watch(WebWindow& window) {
    ++window.load_watch.generation;  // a timer still pending finds itself outdated
}

struct WatchTimer {
    GtkBackend* backend;
    std::string label;
    unsigned generation;
};

void start_watch(WebWindow& window) {
    stop_watch(window);
    window.load_watch.overdue = false;
    const unsigned limit = window.window_spec.top_frame_answer_limit_seconds;
    if (limit == 0) return;
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, limit,
        +[](gpointer data) -> gboolean {
            auto* timer = static_cast<WatchTimer*>(data);
            WebWindow* entry = timer->backend->window_entry(timer->label);
            if (entry && entry->load_watch.generation == timer->generation) {
                entry->load_watch.overdue = true;
                webkit_web_view_stop_loading(entry->web_view);
            }
            return G_SOURCE_REMOVE;
        },
        new WatchTimer{window.backend, window.label, window.load_watch.generation},
        +[](gpointer data) { delete static_cast<WatchTimer*>(data); });
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError* error, WebWindow* window) {
    stop_watch(*window);
    const bool given_up = std::exchange(window->authentication_given_up, false);
    return report(*window, failing_uri, kind_of(error, std::exchange(window->load_watch.overdue, false) || given_up));
}

gboolean on_load_failed_with_tls_errors(WebKitWebView*, const char* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                                        WebWindow* window) {
    stop_watch(*window);
    window->load_watch.overdue = false;
    return report(*window, failing_uri, LoadFailureKind::Tls);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, WebWindow* window) {
    if (event == WEBKIT_LOAD_STARTED) {
        start_watch(*window);
        window->authentication_given_up = false;
    }
    // Committed: an answer has come, however slowly the rest of it arrives.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) stop_watch(*window);
}

}  // namespace

void attach_load_reports(WebWindow& window) {
    auto& c = window.connections;
    WebKitWebView* view = window.web_view;
    c.add(view, g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window));
    c.add(view, g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), &window));
    c.add(view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window));
}

}  // namespace quillora::shell::gtk
