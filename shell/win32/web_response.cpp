#include "web_response.hpp"

#include <shlwapi.h>

#include <climits>

#include "co_text.hpp"
#include "com_adopt.hpp"
#include "hresult_error.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

const wchar_t* reason_of(int status) {
    switch (status) {
        case 200: return L"OK";
        case 204: return L"No Content";
        case 403: return L"Forbidden";
        case 404: return L"Not Found";
        default: return L"";
    }
}

}  // namespace

Result<void> answer_request(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
                            const SchemeAnswer& answer) {
    const std::string_view body = answer.body ? std::string_view(*answer.body) : std::string_view();
    if (body.size() > UINT_MAX) return Error{"an answer too large to hand to the runtime"};
    const auto stream =
        adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    if (!stream) return Error{"no memory for an answer"};
    HeaderList headers{{"Content-Type", answer.content_type}};
    headers.insert(headers.end(), answer.headers.begin(), answer.headers.end());
    std::string header_text;
    for (const auto& [name, value] : headers) {
        // A line break in a value would start a header of its own.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        header_text += name + ": " + value + "\r\n";
    }
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT made = environment->CreateWebResourceResponse(stream.Get(), answer.status, reason_of(answer.status),
                                                                utf16_lenient(header_text).c_str(), &response);
    if (FAILED(made)) return hresult_error("cannot make an answer", made);
    const HRESULT put = args->put_Response(response.Get());
    if (FAILED(put)) return hresult_error("cannot hand over an answer", put);
    return {};
}

std::optional<std::string> request_header(ICoreWebView2WebResourceRequest* request, const wchar_t* name) {
    Microsoft::WRL::ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(&headers)) || !headers) return std::nullopt;
    BOOL present = FALSE;
    if (FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
    CoText value;
    if (FAILED(headers->GetHeader(name, value.out()))) return std::nullopt;
    return value.utf8();
}

Result<RequestFilter> RequestFilter::add(const Microsoft::WRL::ComPtr<ICoreWebView2>& view, std::wstring pattern) {
    RequestFilter filter;
    filter.view_ = view;
    filter.pattern_ = std::move(pattern);
    // Without source kinds the filter sees the top document's requests alone.
    if (SUCCEEDED(view.As(&filter.with_kinds_))) {
        const HRESULT added = filter.with_kinds_->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.pattern_.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
        if (FAILED(added)) return hresult_error("cannot follow the requests of a scheme", added);
        return filter;
    }
    const HRESULT added =
        view->AddWebResourceRequestedFilter(filter.pattern_.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(added)) return hresult_error("cannot follow the requests of a scheme", added);
    return filter;
}

RequestFilter::RequestFilter(RequestFilter&& other) noexcept
    : view_(std::move(other.view_)), with_kinds_(std::move(other.with_kinds_)), pattern_(std::move(other.pattern_)) {}

RequestFilter& RequestFilter::operator=(RequestFilter&& other) noexcept {
    if (this != &other) {
        remove();
        view_ = std::move(other.view_);
        with_kinds_ = std::move(other.with_kinds_);
        pattern_ = std::move(other.pattern_);
    }
    return *this;
}

RequestFilter::~RequestFilter() { remove(); }

void RequestFilter::remove() {
    if (!view_) return;
    if (with_kinds_)
        (void)with_kinds_->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
            pattern_.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    else
        (void)view_->RemoveWebResourceRequestedFilter(pattern_.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view_.Reset();
    with_kinds_.Reset();
}

Result<SchemeRequests> SchemeRequests::take(const AttachedView& view, std::string_view scheme, ServeRequest serve) {
    SchemeRequests taken;
    auto filter = RequestFilter::add(view.view, utf16_lenient(scheme) + L"://*");
    if (!filter) return filter.error();
    taken.filter_ = std::move(filter.value());
    if (auto subscribed =
            subscribe(taken.requested_, view.view, &ICoreWebView2::add_WebResourceRequested,
                      &ICoreWebView2::remove_WebResourceRequested, std::move(serve), "WebResourceRequested");
        !subscribed)
        return subscribed.error();
    return taken;
}

}  // namespace quillora::shell::win32
