/*
 * Turns the view's load signals into calls to the window's load_failed hook and shows the address
 * the hook answers with. A timer started with each load and stopped at commit, finish or failure
 * marks a load as overdue and stops it, so its end comes through the same failure path. The flags
 * on the window and on this object tell that path why a cancelled load ended. The answer is loaded
 * later, from the host's queue.
 */
#include "load_reports.hpp"

#include <optional>
#include <string>
#include <utility>

#include "quillora/shell/json_text.hpp"
#include "window_host.hpp"

namespace quillora::shell::gtk {
namespace {

// A null error matches none of the tests and counts as Network.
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

// Empty while the view has no current history entry, or when that entry's address is missing or
// does not split.
std::optional<Url> shown_entry(WebKitWebView* view) {
    WebKitBackForwardListItem* item =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    if (!item) return std::nullopt;
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    return uri ? split_url(uri) : std::nullopt;
}

}  // namespace

std::unique_ptr<LoadReports> LoadReports::attach(WindowView& window) {
    std::unique_ptr<LoadReports> reports(new LoadReports(window));
    LoadReports* self = reports.get();
    auto& c = reports->connections_;
    WebKitWebView* view = window.web_view;
    c.connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
        view, "load-failed", [self](WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError* error) {
            self->stop_watch();
            // Taken out before the call below, where || could skip it: both flags must be cleared
            // by the failure they explain.
            const bool given_up = std::exchange(self->window_.authentication_given_up, false);
            return self->report(failing_uri, kind_of(error, std::exchange(self->overdue_, false) || given_up));
        });
    c.connect<gboolean(WebKitWebView*, const char*, GTlsCertificate*, GTlsCertificateFlags)>(
        view, "load-failed-with-tls-errors",
        [self](WebKitWebView*, const char* failing_uri, GTlsCertificate*, GTlsCertificateFlags) {
            self->stop_watch();
            self->overdue_ = false;
            return self->report(failing_uri, LoadFailureKind::Tls);
        });
    c.connect<void(WebKitWebView*, WebKitLoadEvent)>(
        view, "load-changed", [self](WebKitWebView*, WebKitLoadEvent event) {
            if (event == WEBKIT_LOAD_STARTED) {
                self->start_watch();
                self->window_.authentication_given_up = false;
            }
            // Committed: an answer has come, however slowly the rest of it arrives.
            if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) self->stop_watch();
        });
    return reports;
}

// The timer holds a bare pointer to this object, so it must not outlive it.
LoadReports::~LoadReports() { stop_watch(); }

// After the failed load has ended: loading from inside its own signal would
// start the next load before the engine has closed this one.
void LoadReports::show_answer(LoadFailureAnswer answer) {
    window_.host->queue([part = std::weak_ptr<LoadReports*>(self_), answer = std::move(answer)] {
        const auto alive = part.lock();
        if (!alive) return;
        WebKitWebView* view = (*alive)->window_.web_view;
        if (answer.replace_shown) {
            // location.replace overwrites the current history entry, where load_uri below adds
            // one; json_string makes the address a quoted script literal.
            const std::string script = "location.replace(" + json_string(answer.address) + ");";
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        } else {
            webkit_web_view_load_uri(view, answer.address.c_str());
        }
    });
}

gboolean LoadReports::report(const char* failing_uri, LoadFailureKind kind) {
    // FALSE passes the signal on to the other handlers and, if none takes it, to the engine's
    // error page; TRUE ends it here.
    if (window_.top_frame_load_refused || !window_.window_spec.load_failed || !failing_uri) return FALSE;
    auto url = split_url(failing_uri);
    if (!url) return FALSE;
    auto answer = window_.window_spec.load_failed(LoadFailure{std::move(*url), kind, shown_entry(window_.web_view)});
    if (!answer) return FALSE;
    show_answer(std::move(*answer));
    return TRUE;
}

void LoadReports::stop_watch() {
    // Zero means no timer, so a repeated call does nothing.
    if (watch_) g_source_remove(std::exchange(watch_, 0));
}

void LoadReports::start_watch() {
    stop_watch();
    overdue_ = false;
    const unsigned limit = window_.window_spec.top_frame_answer_limit_seconds;
    if (limit == 0) return;
    // With a limit of 30, a load not committed after about 30 seconds is stopped and reported as
    // Network, not Cancelled. Redirects do not restart the count.
    watch_ = g_timeout_add_seconds(
        limit,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<LoadReports*>(data);
            // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first, or
            // stop_watch would remove it again. The mark must be set before the stop, as the
            // failure handler reads it.
            self->watch_ = 0;
            self->overdue_ = true;
            webkit_web_view_stop_loading(self->window_.web_view);
            return G_SOURCE_REMOVE;
        },
        this);
}

}  // namespace quillora::shell::gtk
