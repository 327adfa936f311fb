#include "command_bridge.hpp"

#include <string>
#include <string_view>

#include "backend.hpp"
#include "failure_log.hpp"
#include "gobject_ptr.hpp"
#include "quillora/shell/bridge_page_script.hpp"
#include "scheme_response.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {
namespace {

// Reads up to bridge_body_limit bytes; false when the body is longer.
bool read_body(WebKitURISchemeRequest* request, std::string& body) {
    // Ours to release: the stream holds the whole body the engine received.
    const auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return true;
    char chunk[65536];
    for (;;) {
        gsize read = 0;
        GErrorPtr error;
        if (!g_input_stream_read_all(stream.get(), chunk, sizeof chunk, &read, nullptr, error.out())) {
            // The call goes on with what arrived, which the handler refuses as it would any cut body.
            log_failure("a bridge call's body could not be read", error.message());
            break;
        }
        if (body.size() + read > bridge_body_limit) {
            body.clear();
            body.shrink_to_fit();
            return false;
        }
        body.append(chunk, read);
        if (read < sizeof chunk) break;
    }
    return true;
}

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

// The path after "/", percent-decoded; a name that does not decode is kept
// as sent, so the refusal still names it.
std::string command_of(const char* path) {
    const std::string sent = path && *path == '/' ? path + 1 : (path ? path : "");
    gchar* decoded = g_uri_unescape_string(sent.c_str(), nullptr);
    if (!decoded) return sent;
    std::string command(decoded);
    g_free(decoded);
    return command;
}

void answer(WebKitURISchemeRequest* request, int status, const std::string& json,
            const std::optional<std::string>& origin) {
    const auto response = scheme_response(json, status, bridge_body_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Only the calling page may read the answer; refusals included, so that
    // it learns which command was refused.
    if (origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin->c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto& backend = *static_cast<GtkBackend*>(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);

    BridgeCall call;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    call.method = method ? method : "";
    call.origin = header(headers, "Origin");
    call.content_type = header(headers, "Content-Type");
    call.command = command_of(webkit_uri_scheme_request_get_path(request));
    if (WebWindow* window = backend.window_for_view(webkit_uri_scheme_request_get_web_view(request)))
        call.window_label = window->label;

    const auto url = split_url(webkit_uri_scheme_request_get_uri(request));
    call.unknown_host = !url || url->host != bridge_host;
    // Nothing but a POST to a command has a body worth reading.
    if (call.method == "POST" && !call.unknown_host) call.body_too_large = !read_body(request, call.body);
    const BridgeReply reply = backend.settings().command_handler(call, backend.handle());
    // Nothing lives at another host, whatever the program's words for it.
    const int refused = call.unknown_host ? 404 : 403;
    answer(request, reply.ok ? 200 : refused, reply.json, call.origin);
}

}  // namespace

void register_command_bridge(WebKitWebContext* context, GtkBackend& backend) {
    // Without a handler no call is answered: each fails in the page as not delivered.
    if (!backend.settings().command_handler) return;
    webkit_web_context_register_uri_scheme(context, bridge_scheme, serve, &backend, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, bridge_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, bridge_scheme);
}

void add_bridge_script(WebKitUserContentManager* content, const BridgePageTexts& texts) {
    const std::string source = bridge_page_script(texts);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace quillora::shell::gtk
