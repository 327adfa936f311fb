#include "scheme_response.hpp"

namespace quillora::shell::gtk {

GObjectPtr<WebKitURISchemeResponse> scheme_response(std::string_view body, int status, const char* content_type) {
    auto* bytes = g_bytes_new(body.data(), body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    return response;
}

}  // namespace quillora::shell::gtk
