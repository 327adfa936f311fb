#include "web_response.hpp"

namespace quillora::shell::gtk {

namespace {

GObjectPtr<WebKitURISchemeResponse> response_over(GBytes* bytes, int status, const char* content_type) {
    const gsize size = g_bytes_get_size(bytes);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    return response;
}

}  // namespace

GObjectPtr<WebKitURISchemeResponse> scheme_response(std::string_view body, int status, const char* content_type) {
    return response_over(g_bytes_new(body.data(), body.size()), status, content_type);
}

GObjectPtr<WebKitURISchemeResponse> scheme_response(std::shared_ptr<const std::string> body, int status,
                                                    const char* content_type) {
    auto* held = new std::shared_ptr<const std::string>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        (*held)->data(), (*held)->size(),
        +[](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }, held);
    return response_over(bytes, status, content_type);
}

void finish_with(WebKitURISchemeRequest* request, const SchemeAnswer& answer) {
    const auto response = scheme_response(answer.body, answer.status, answer.content_type.c_str());
    if (!answer.headers.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : answer.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace quillora::shell::gtk
