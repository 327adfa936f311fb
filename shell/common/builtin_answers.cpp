#include <memory>

#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/request_address.hpp"
#include "quillora/shell/scheme_answer.hpp"
#include "quillora/shell/shell_texts.hpp"
#include "quillora/shell/url.hpp"
#include "quillora/shell/window_document.hpp"

namespace quillora::shell {
namespace {

constexpr char not_found_type[] = "text/plain; charset=utf-8";
constexpr char document_type[] = "text/html; charset=utf-8";

SchemeAnswer not_found() {
    static const auto body = std::make_shared<const std::string>(texts::not_found_body);
    return {404, not_found_type, {}, body};
}

}  // namespace

SchemeAnswer answer_builtin_request(std::span<const EmbeddedFile> pages, std::string_view address,
                                    const std::optional<RequestingWindow>& window) {
    const auto url = split_url(address);
    if (!url || url->scheme != builtin_pages_scheme || !url->host) return not_found();
    const std::string path = url_path(address);
    if (*url->host == builtin_pages_host) {
        auto file = serve_builtin_page(pages, path);
        if (!file) return not_found();
        return {200, std::move(file->content_type), {}, std::make_shared<const std::string>(std::move(file->body))};
    }
    // Any other page, in any other window, gets what an unknown address gets.
    if (path != window_document_path || !window || window->label != *url->host || !window->document) return not_found();
    return {200, document_type, {{"Content-Security-Policy", std::string(window_document_policy)}}, window->document};
}

}  // namespace quillora::shell
