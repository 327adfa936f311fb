/*
 * Answers the engine's requests for the built-in scheme. A request is first traced to the window
 * whose view sent it, then answered from the embedded files and that window's label and document.
 */
#include "builtin_scheme.hpp"

#include <string>
#include <string_view>

#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/scheme_answer.hpp"
#include "web_response.hpp"
#include "window_host.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {
namespace {

struct Pages {
    std::span<const EmbeddedFile> files;
    WindowHost* host;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& pages = *static_cast<Pages*>(data);
    // Stays empty when the view belongs to no known window; the request is answered all the same,
    // just without a window's document to offer.
    std::optional<RequestingWindow> asking;
    if (const WindowView* window = pages.host->window_view_of(webkit_uri_scheme_request_get_web_view(request)))
        asking = RequestingWindow{window->label, window->document};
    finish_with(request, answer_builtin_request(pages.files, webkit_uri_scheme_request_get_uri(request), asking));
}

}  // namespace

// The engine owns the small Pages record and deletes it through the callback. The files and the
// host in it are only borrowed, so both must outlive the registration.
void register_builtin_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> pages, WindowHost& host) {
    webkit_web_context_register_uri_scheme(
        context, builtin_pages_scheme, serve, new Pages{pages, &host},
        +[](gpointer data) { delete static_cast<Pages*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, builtin_pages_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, builtin_pages_scheme);
}

}  // namespace quillora::shell::gtk
