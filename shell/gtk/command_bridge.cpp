/*
 * Carries a page's calls to the program's command handler over a custom URI scheme. For each
 * request the method, address, two headers and the window's label are gathered, the body is read
 * only if that head calls for arguments, and the handler's result goes back as the response. The
 * handler runs inside the scheme callback, so the request is finished before the callback returns.
 * A script added to the pages provides their side of the exchange.
 */
#include "command_bridge.hpp"

#include <string>
#include <string_view>

#include "gobject_ptr.hpp"
#include "quillora/shell/bridge_calls.hpp"
#include "quillora/shell/bridge_page_script.hpp"
#include "quillora/shell/failure_log.hpp"
#include "web_response.hpp"
#include "window_host.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {
namespace {

// Reads the body until it ends or passes the limit.
void read_body(WebKitURISchemeRequest* request, BridgeArguments& arguments) {
    // Ours to release: the stream holds the whole body the engine received.
    const auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return;
    char chunk[65536];
    for (;;) {
        gsize read = 0;
        GErrorPtr error;
        if (!g_input_stream_read_all(stream.get(), chunk, sizeof chunk, &read, nullptr, error.out())) {
            // The call goes on with what arrived, which the handler refuses as it would any cut body.
            log_failure("a bridge call's body could not be read", error.message());
            return;
        }
        // A full chunk may have more behind it, a short one is the end. A body of 150000 bytes is
        // read as 65536, 65536 and 18928; one of exactly 65536 takes a second read of 0 bytes to
        // end the loop.
        if (!arguments.append(std::string_view(chunk, read)) || read < sizeof chunk) return;
    }
}

// A missing header gives nullopt, which stays distinct from one sent with an empty value.
std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto& host = *static_cast<WindowHost*>(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);

    BridgeRequest carried;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A null pointer must not reach std::string, so a missing method becomes empty text.
    carried.method = method ? method : "";
    carried.address = webkit_uri_scheme_request_get_uri(request);
    carried.origin = header(headers, "Origin");
    carried.content_type = header(headers, "Content-Type");
    if (const WindowView* window = host.window_view_of(webkit_uri_scheme_request_get_web_view(request)))
        carried.window_label = window->label;

    BridgeArguments arguments;
    if (bridge_request_has_arguments(carried)) read_body(request, arguments);
    // Both parts are moved into the call; from here on they are to be read through it alone.
    const BridgeCall call = bridge_call_of(std::move(carried), std::move(arguments));
    finish_with(request, bridge_response(call, host.command_handler()(call, host.handle())));
}

}  // namespace

void register_command_bridge(WebKitWebContext* context, WindowHost& host) {
    // Without a handler no call is answered: each fails in the page as not delivered.
    if (!host.command_handler()) return;
    // The host is passed without a destroy function: it is borrowed and must outlive the context's
    // use of the scheme.
    webkit_web_context_register_uri_scheme(context, bridge_scheme, serve, &host, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, bridge_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, bridge_scheme);
}

void add_bridge_script(WebKitUserContentManager* content, const BridgePageTexts& texts) {
    const std::string source = bridge_page_script(texts, BridgeCarrier::SchemeRequest);
    // The two null lists restrict no address, so the script goes into every page, before the
    // page's own scripts run.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager holds its own reference; this drops the one from creation.
    webkit_user_script_unref(script);
}

}  // namespace quillora::shell::gtk
