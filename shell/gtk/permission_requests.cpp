#include "permission_requests.hpp"

namespace quillora::shell::gtk {
namespace {

// The engine's own default lets pointer lock through.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

}  // namespace

void attach_permission_refusal(WebWindow& window) {
    WebKitWebView* view = window.web_view;
    window.connections.add(view, g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr));
    window.connections.add(
        view, g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), nullptr));
}

}  // namespace quillora::shell::gtk
