#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/result.hpp"
#include "quillora/shell/scheme_answer.hpp"

#include "WebView2.h"

namespace quillora::shell::win32 {

// An answer from memory, as a request to one of the program's schemes gets it.
Result<void> answer_request(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
                            const SchemeAnswer& answer);

std::optional<std::string> request_header(ICoreWebView2WebResourceRequest* request, const wchar_t* name);

// The request filters a part adds for its scheme, removed with it: requests of
// frames and of the top document alike.
class RequestFilter {
public:
    RequestFilter() = default;
    static Result<RequestFilter> add(const Microsoft::WRL::ComPtr<ICoreWebView2>& view, std::wstring pattern);
    RequestFilter(RequestFilter&& other) noexcept;
    RequestFilter& operator=(RequestFilter&& other) noexcept;
    ~RequestFilter();

private:
    void remove();
    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    Microsoft::WRL::ComPtr<ICoreWebView2_22> with_kinds_;
    std::wstring pattern_;
};

using ServeRequest = std::function<void(ICoreWebView2WebResourceRequestedEventArgs*)>;

// Every request of a view to one of the program's schemes, handed to serve
// until this goes. Each part that takes a scheme also sees the requests of
// the others' filters, so serve looks at the scheme first.
class SchemeRequests {
public:
    SchemeRequests() = default;
    static Result<SchemeRequests> take(const AttachedView& view, std::string_view scheme, ServeRequest serve);

private:
    RequestFilter filter_;
    EventRegistration requested_;  // last: removed before the filter
};

}  // namespace quillora::shell::win32
