#include "navigation_guard.hpp"

#include <optional>
#include <utility>

#include "quillora/shell/response_routes.hpp"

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

void hand_to_new_window_hook(WindowView& window, const char* uri) {
    if (!window.window_spec.new_window) return;
    if (auto url = url_of(uri)) window.window_spec.new_window(NewWindowRequest{std::move(*url)});
}

// The engine on its own saves attachments and drops a top-frame page it cannot
// show; such a page is saved here instead, once, whatever its headers say.
gboolean decide_response(const WindowView& window, WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const ResponseFacts facts{
        webkit_response_policy_decision_is_main_frame_main_resource(decision) != FALSE,
        webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE,
        static_cast<bool>(window.window_spec.downloads),
        static_cast<int>(webkit_uri_response_get_status_code(response)),
    };
    if (route_response(facts) != ResponseRoute::SaveAsDownload) return FALSE;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          WindowView* window) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return decide_response(*window, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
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
    const bool load = url && window->window_spec.navigation(NavigationRequest{
                                 *url, FrameScope::Unknown,
                                 webkit_navigation_action_is_user_gesture(action) != FALSE}) == NavigationVerdict::Load;
    if (load)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Asks about a load the top frame has really begun. Stopping it cancels the
// request before any answer can commit, so the page stays as it was.
void check_top_frame_load(WindowView& window, const char* uri) {
    if (!window.window_spec.navigation) return;
    const auto url = url_of(uri);
    if (url &&
        window.window_spec.navigation(NavigationRequest{*url, FrameScope::TopFrame, false}) == NavigationVerdict::Load)
        return;
    window.top_frame_load_refused = true;
    webkit_web_view_stop_loading(window.web_view);
}

// The view's main resource is the top frame's document, so this tells the top
// frame's loads from those of frames inside the page. load-changed cannot:
// at STARTED the view still reports the previous page's URI.
void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                              WindowView* window) {
    if (webkit_web_view_get_main_resource(view) != resource) return;
    check_top_frame_load(*window, webkit_uri_request_get_uri(request));
}

// A refused load may already have failed on its own (a name that does not
// resolve fails at once); its error page must not replace the page either.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError*, WindowView* window) {
    return window->top_frame_load_refused ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WindowView* window) {
    // Only the top frame reaches load-changed; after a redirect the view
    // already reports the new target, whose request has not been sent yet.
    if (event == WEBKIT_LOAD_REDIRECTED) check_top_frame_load(*window, webkit_web_view_get_uri(view));
    if (event == WEBKIT_LOAD_STARTED) window->top_frame_load_refused = false;
    // A refused load ends as "finished" on the old page: that is no new page.
    if (event == WEBKIT_LOAD_FINISHED && std::exchange(window->top_frame_load_refused, false)) return;

    if (event == WEBKIT_LOAD_FINISHED && window->window_spec.page_loaded) window->window_spec.page_loaded();
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, WindowView* window) {
    hand_to_new_window_hook(*window, request_uri(action));
    return nullptr;  // never a window of the engine's own
}

}  // namespace

void attach_navigation_guard(WindowView& window, SignalConnections& connections) {
    auto& c = connections;
    WebKitWebView* view = window.web_view;
    c.add(view, g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window));
    c.add(view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window));
    c.add(view, g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), &window));
    c.add(view, g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window));
    c.add(view, g_signal_connect(view, "create", G_CALLBACK(on_create), &window));
}

}  // namespace quillora::shell::gtk
