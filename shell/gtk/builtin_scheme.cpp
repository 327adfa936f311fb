#include "builtin_scheme.hpp"

#include <string>
#include <string_view>

#include "backend.hpp"
#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/shell_texts.hpp"
#include "quillora/shell/window_document.hpp"
#include "scheme_response.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {
namespace {

struct Pages {
    std::span<const EmbeddedFile> files;
    GtkBackend* backend;
};

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string_view body) {
    webkit_uri_scheme_request_finish_with_response(request,
                                                   scheme_response(body, status, content_type.c_str()).get());
}

void finish_not_found(WebKitURISchemeRequest* request) { finish(request, 404, "text/plain; charset=utf-8", texts::not_found_body); }

// Only to the view of the window it belongs to: any other page, in any other
// window, gets what an unknown address gets.
void serve_window_document(WebKitURISchemeRequest* request, GtkBackend& backend, std::string_view label) {
    const WebWindow* window = backend.window_entry(label);
    if (!window || !window->document || webkit_uri_scheme_request_get_web_view(request) != window->web_view) {
        finish_not_found(request);
        return;
    }
    const auto response = scheme_response(window->document, 200, "text/html; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(window_document_policy).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& pages = *static_cast<Pages*>(data);
    const auto url = split_url(webkit_uri_scheme_request_get_uri(request));
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!url || !url->host || !path) {
        finish_not_found(request);
        return;
    }
    if (*url->host != builtin_pages_host) {
        if (path == window_document_path)
            serve_window_document(request, *pages.backend, *url->host);
        else
            finish_not_found(request);
        return;
    }
    auto file = serve_builtin_page(pages.files, path);
    if (!file) {
        finish_not_found(request);
        return;
    }
    finish(request, 200, file->content_type, file->body);
}

}  // namespace

void register_builtin_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> pages, GtkBackend& backend) {
    webkit_web_context_register_uri_scheme(context, builtin_pages_scheme, serve, new Pages{pages, &backend},
                                           +[](gpointer data) { delete static_cast<Pages*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, builtin_pages_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, builtin_pages_scheme);
}

}  // namespace quillora::shell::gtk
