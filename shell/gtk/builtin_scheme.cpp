#include "builtin_scheme.hpp"

#include <string>
#include <string_view>

#include "quillora/shell/builtin_pages.hpp"
#include "scheme_response.hpp"

namespace quillora::shell::gtk {
namespace {

struct Pages {
    std::span<const EmbeddedFile> files;
};

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string_view body) {
    webkit_uri_scheme_request_finish_with_response(request,
                                                   scheme_response(body, status, content_type.c_str()).get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& pages = *static_cast<Pages*>(data);
    const auto url = split_url(webkit_uri_scheme_request_get_uri(request));
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto file = url && url->host == builtin_host && path ? serve_builtin_page(pages.files, path) : std::nullopt;
    if (!file) {
        finish(request, 404, "text/plain; charset=utf-8", "Not found");
        return;
    }
    finish(request, 200, file->content_type, file->body);
}

}  // namespace

void register_builtin_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> pages) {
    webkit_web_context_register_uri_scheme(context, builtin_scheme, serve, new Pages{pages},
                                           +[](gpointer data) { delete static_cast<Pages*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, builtin_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, builtin_scheme);
}

}  // namespace quillora::shell::gtk
