#include "builtin_scheme.hpp"

#include "co_text.hpp"
#include "quillora/shell/failure_log.hpp"
#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/scheme_answer.hpp"
#include "quillora/shell/url.hpp"

namespace quillora::shell::win32 {

BuiltinScheme::BuiltinScheme(ICoreWebView2Environment* environment, std::span<const EmbeddedFile> pages,
                             std::string label, std::shared_ptr<const std::string> document)
    : environment_(environment), pages_(pages), label_(std::move(label)), document_(std::move(document)) {}

Result<std::unique_ptr<BuiltinScheme>> BuiltinScheme::attach(const AttachedView& view,
                                                             std::span<const EmbeddedFile> pages, std::string label,
                                                             std::shared_ptr<const std::string> document) {
    std::unique_ptr<BuiltinScheme> part(
        new BuiltinScheme(view.environment.Get(), pages, std::move(label), std::move(document)));
    auto requests =
        SchemeRequests::take(view, builtin_pages_scheme, [raw = part.get()](auto* args) { raw->serve(args); });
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

    // This view's requests alone reach this part: the window asking is always this one.
    const auto answered = answer_request(environment_.Get(), args,
                                         answer_builtin_request(pages_, address, RequestingWindow{label_, document_}));
    if (!answered) log_failure("a built-in page was not served", answered.error().description);
}

}  // namespace quillora::shell::win32
