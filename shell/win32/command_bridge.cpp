#include "command_bridge.hpp"

#include "co_text.hpp"
#include "quillora/shell/bridge_page_script.hpp"
#include "failure_log.hpp"
#include "quillora/shell/url.hpp"
#include "request_address.hpp"

namespace quillora::shell::win32 {
namespace {

// Reads up to bridge_body_limit bytes; false when the body is longer.
bool read_body(ICoreWebView2WebResourceRequest* request, std::string& body) {
    Microsoft::WRL::ComPtr<IStream> stream;
    if (FAILED(request->get_Content(&stream)) || !stream) return true;
    char chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(result)) {
            // The call goes on with what arrived, which the handler refuses as it would any cut body.
            log_failure("a bridge call's body could not be read", hresult_error("Read", result).description);
            break;
        }
        if (body.size() + read > bridge_body_limit) {
            body.clear();
            body.shrink_to_fit();
            return false;
        }
        body.append(chunk, read);
        if (read == 0 || result == S_FALSE) break;
    }
    return true;
}

}  // namespace

CommandBridge::CommandBridge(ICoreWebView2Environment* environment, const CommandHandler& handler, HandleSource app,
                             std::string label)
    : environment_(environment), handler_(handler), app_(std::move(app)), label_(std::move(label)) {}

Result<std::unique_ptr<CommandBridge>> CommandBridge::attach(const AttachedView& view, const CommandHandler& handler,
                                                             HandleSource app, std::string label) {
    std::unique_ptr<CommandBridge> part(
        new CommandBridge(view.environment.Get(), handler, std::move(app), std::move(label)));
    auto requests = SchemeRequests::take(view, bridge_scheme, [raw = part.get()](auto* args) { raw->serve(args); });
    if (!requests) return requests.error();
    part->requests_ = std::move(requests.value());
    return part;
}

void CommandBridge::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(&request)) || !request) return;
    CoText uri;
    CoText method;
    if (FAILED(request->get_Uri(uri.out())) || FAILED(request->get_Method(method.out()))) return;
    const std::string address = uri.utf8();
    const auto url = split_url(address);
    if (!url || url->scheme != bridge_scheme) return;

    BridgeCall call;
    call.method = method.utf8();
    call.origin = request_header(request.Get(), L"Origin");
    call.content_type = request_header(request.Get(), L"Content-Type");
    call.window_label = label_;
    call.command = percent_decoded(url_path(address).substr(1));
    call.unknown_host = url->host != bridge_host;

    HeaderList headers{{"Cache-Control", "no-store"}};
    // Only the calling page may read the answer; refusals included, so that
    // it learns which command was refused.
    if (call.origin) headers.emplace_back("Access-Control-Allow-Origin", *call.origin);

    // The runtime asks before a page of another origin may send a JSON body.
    // The answer lets the call through to be judged; it grants nothing.
    if (call.method == "OPTIONS" && request_header(request.Get(), L"Access-Control-Request-Method")) {
        headers.emplace_back("Access-Control-Allow-Methods", "POST");
        headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        if (auto answered = answer_request(environment_.Get(), args, 204, {}, headers); !answered)
            log_failure("a bridge call was not answered", answered.error().description);
        return;
    }

    // Nothing but a POST to a command has a body worth reading.
    if (call.method == "POST" && !call.unknown_host) call.body_too_large = !read_body(request.Get(), call.body);
    const BridgeReply reply = handler_(call, app_());
    // Nothing lives at another host, whatever the program's words for it.
    const int refused = call.unknown_host ? 404 : 403;
    headers.emplace_back("Content-Type", bridge_body_type);
    if (auto answered = answer_request(environment_.Get(), args, reply.ok ? 200 : refused, reply.json, headers);
        !answered)
        log_failure("a bridge call was not answered", answered.error().description);
}

}  // namespace quillora::shell::win32
