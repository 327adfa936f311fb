#include "builtin_scheme.hpp"

#include "co_text.hpp"
#include "failure_log.hpp"
#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/shell_texts.hpp"
#include "quillora/shell/url.hpp"
#include "quillora/shell/window_document.hpp"
#include "quillora/shell/request_address.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr char not_found_type[] = "text/plain; charset=utf-8";

}  // namespace

BuiltinScheme::BuiltinScheme(ICoreWebView2Environment* environment, std::span<const EmbeddedFile> pages,
                             std::string label, std::shared_ptr<const std::string> document)
    : environment_(environment), pages_(pages), label_(std::move(label)), document_(std::move(document)) {}

Result<std::unique_ptr<BuiltinScheme>> BuiltinScheme::attach(const AttachedView& view,
                                                             std::span<const EmbeddedFile> pages, std::string label,
                                                             std::shared_ptr<const std::string> document) {
    std::unique_ptr<BuiltinScheme> part(
        new BuiltinScheme(view.environment.Get(), pages, std::move(label), std::move(document)));
    auto requests = SchemeRequests::take(view, builtin_pages_scheme, [raw = part.get()](auto* args) { raw->serve(args); });
    if (!requests) return requests.error();
    part->requests_ = std::move(requests.value());
    return part;
}

void BuiltinScheme::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(&request)) || !request) return;
    CoText uri;
    if (FAILED(request->get_Uri(uri.out()))) return;
    const std::string address = uri.utf8();
    const auto url = split_url(address);
    // Each part sees every request its view's filters let through: only ours are answered.
    if (!url || url->scheme != builtin_pages_scheme) return;

    const std::string path = url_path(address);
    Result<void> answered;
    if (url->host == builtin_pages_host) {
        if (auto file = serve_builtin_page(pages_, path))
            answered = answer_request(environment_.Get(), args, 200, file->body, {{"Content-Type", file->content_type}});
        else
            answered = answer_request(environment_.Get(), args, 404, texts::not_found_body, {{"Content-Type", not_found_type}});
    } else if (url->host == label_ && path == window_document_path && document_) {
        // An opaque origin of its own: the document reaches no other page's data.
        answered = answer_request(environment_.Get(), args, 200, *document_,
                                  {{"Content-Type", "text/html; charset=utf-8"},
                                   {"Content-Security-Policy", std::string(window_document_policy)}});
    } else {
        answered = answer_request(environment_.Get(), args, 404, texts::not_found_body, {{"Content-Type", not_found_type}});
    }
    if (!answered) log_failure("a built-in page was not served", answered.error().description);
}

}  // namespace quillora::shell::win32
