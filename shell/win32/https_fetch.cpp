#include "https_fetch.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "hresult_error.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

using Clock = std::chrono::steady_clock;

class InternetHandle {
public:
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    InternetHandle(InternetHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~InternetHandle() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_ = nullptr;
};

// The user's proxy strings are ours to free with GlobalFree.
struct IeProxySettings {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    IeProxySettings() = default;
    IeProxySettings(const IeProxySettings&) = delete;
    IeProxySettings& operator=(const IeProxySettings&) = delete;
    ~IeProxySettings() {
        if (config.lpszAutoConfigUrl) GlobalFree(config.lpszAutoConfigUrl);
        if (config.lpszProxy) GlobalFree(config.lpszProxy);
        if (config.lpszProxyBypass) GlobalFree(config.lpszProxyBypass);
    }
};

// The failures a support person meets most, in words of our own: winhttp.dll
// has words for its codes on Windows, none under wine. Neither ever names a
// proxy, let alone its credentials.
const char* winhttp_words(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name is not known";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "the server cannot be reached";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was cut";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's reply is not HTTP";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect was refused (too many, or off https)";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate is not trusted";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the server's certificate is for another name";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate is out of date";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "the secure connection failed";
        default: return nullptr;
    }
}

Error winhttp_failure(std::string_view what) {
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_TIMEOUT) return Error{"no reply within the time allowed"};
    if (const char* words = winhttp_words(code))
        return Error{std::string(what) + ": " + words + " (" + std::to_string(code) + ")"};
    return system_error(what, code, GetModuleHandleW(L"winhttp.dll"));
}

DWORD milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<DWORD>(std::min<long long>(left, INT_MAX));
}

// Every wait the next call may make ends by the deadline.
bool limit_waits(HINTERNET request, Clock::time_point deadline) {
    const DWORD left = milliseconds_left(deadline);
    if (left == 0) return false;
    const int each = static_cast<int>(left);
    return WinHttpSetTimeouts(request, each, each, each, each) != FALSE;
}

bool set_number(HINTERNET handle, DWORD option, DWORD value) {
    return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// How the user's settings reach this address: straight, or through a proxy
// (with the hosts that bypass it).
struct Route {
    DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::wstring proxy;
    std::wstring bypass;
};

Route named_route(const wchar_t* proxy, const wchar_t* bypass) {
    Route route;
    if (!proxy || !*proxy) return route;
    route.access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    route.proxy = proxy;
    if (bypass) route.bypass = bypass;
    return route;
}

// The user's own settings for this address: a PAC script (given or found by
// WPAD), else the named proxy with its bypass list; none means straight.
Route user_route(const std::wstring& url, Clock::time_point deadline) {
    IeProxySettings user;
    if (!WinHttpGetIEProxyConfigForCurrentUser(&user.config)) return {};
    if (user.config.fAutoDetect || user.config.lpszAutoConfigUrl) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (user.config.lpszAutoConfigUrl) {
            options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = user.config.lpszAutoConfigUrl;
        }
        if (user.config.fAutoDetect) {
            options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        // A script kept behind the user's logon is fetched with it, within
        // the exchange's time.
        options.fAutoLogonIfChallenged = TRUE;
        const InternetHandle lookup(
            WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        WINHTTP_PROXY_INFO found{};
        if (lookup && limit_waits(lookup.get(), deadline) &&
            WinHttpGetProxyForUrl(lookup.get(), url.c_str(), &options, &found)) {
            Route route = found.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                              ? named_route(found.lpszProxy, found.lpszProxyBypass)
                              : Route{};
            if (found.lpszProxy) GlobalFree(found.lpszProxy);
            if (found.lpszProxyBypass) GlobalFree(found.lpszProxyBypass);
            return route;
        }
        // No script to be had: the named proxy, if any, as the user's browser does.
    }
    return named_route(user.config.lpszProxy, user.config.lpszProxyBypass);
}

// A session for one exchange, on the user's route. The route is the session's,
// not set on the request: WinHTTP's automatic proxy type and a request's proxy
// option are not honoured by every system that accepts them (wine 8 takes
// both and goes straight), while a session's named proxy is, on every one.
InternetHandle open_session(const Route& route) {
    // No agent: no User-Agent header of ours.
    const bool named = route.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    return InternetHandle(WinHttpOpen(nullptr, route.access, named ? route.proxy.c_str() : WINHTTP_NO_PROXY_NAME,
                                      named && !route.bypass.empty() ? route.bypass.c_str() : WINHTTP_NO_PROXY_BYPASS,
                                      0));
}

std::optional<DWORD> status_of(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    return status;
}

// Negotiate, else NTLM, with the user's own logon: WinHTTP lends it to a proxy
// only under the low autologon level set on the request.
bool answer_proxy_challenge(HINTERNET request) {
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!WinHttpQueryAuthSchemes(request, &supported, &first, &target) || target != WINHTTP_AUTH_TARGET_PROXY)
        return false;
    const DWORD scheme = (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                         : (supported & WINHTTP_AUTH_SCHEME_NTLM)    ? WINHTTP_AUTH_SCHEME_NTLM
                                                                     : 0;
    if (scheme == 0) return false;
    return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr) != FALSE;
}

Result<std::string> read_body(HINTERNET request, std::size_t limit, Clock::time_point deadline) {
    std::string body;
    char chunk[16384];
    for (;;) {
        if (!limit_waits(request, deadline)) return Error{"no reply within the time allowed"};
        DWORD read = 0;
        if (!WinHttpReadData(request, chunk, sizeof chunk, &read)) return winhttp_failure("the reply was cut");
        if (read == 0) return body;
        if (read > limit - body.size()) return Error{"the reply is larger than " + std::to_string(limit) + " bytes"};
        body.append(chunk, read);
    }
}

struct Address {
    std::wstring whole;
    std::wstring host;
    std::wstring path_and_query;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
};

std::optional<Address> crack(const std::string& url) {
    const auto wide = utf16_from_utf8(url);
    if (!wide) return std::nullopt;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwUserNameLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide->c_str(), static_cast<DWORD>(wide->size()), 0, &parts)) return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS || parts.dwHostNameLength == 0 || parts.dwUserNameLength != 0)
        return std::nullopt;
    Address address;
    address.whole = *wide;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The fragment is the page's, never the server's.
    std::wstring extra(parts.lpszExtraInfo ? parts.lpszExtraInfo : L"", parts.dwExtraInfoLength);
    extra = extra.substr(0, extra.find(L'#'));
    address.path_and_query += extra;
    if (address.path_and_query.empty()) address.path_and_query = L"/";
    address.port = parts.nPort;
    return address;
}

Result<std::string> exchange(HINTERNET handle, const HttpsRequest& request, Clock::time_point deadline) {
    // Certificates are checked against the system's store: no security flag is
    // ever relaxed. Cookies of other exchanges are not ours to send.
    const bool set_up = set_number(handle, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES) &&
                        set_number(handle, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW) &&
                        set_number(handle, WINHTTP_OPTION_REDIRECT_POLICY,
                                   request.redirects > 0 ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                                         : WINHTTP_OPTION_REDIRECT_POLICY_NEVER) &&
                        (request.redirects <= 0 || set_number(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS,
                                                              static_cast<DWORD>(request.redirects)));
    if (!set_up) return winhttp_failure("cannot set up the request");

    // One challenge from a proxy is answered with the user's logon; a second
    // means the logon was not enough.
    bool challenge_answered = false;
    for (;;) {
        if (!limit_waits(handle, deadline)) return Error{"no reply within the time allowed"};
        if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return winhttp_failure("the request was not sent");
        if (!WinHttpReceiveResponse(handle, nullptr)) return winhttp_failure("no reply came");
        const auto status = status_of(handle);
        if (!status) return Error{"the reply has no status"};
        if (*status == HTTP_STATUS_PROXY_AUTH_REQ && !challenge_answered && answer_proxy_challenge(handle)) {
            challenge_answered = true;
            continue;
        }
        if (*status == HTTP_STATUS_PROXY_AUTH_REQ) return Error{"the proxy refused the user's logon"};
        if (*status >= 400) return Error{"the reply has status " + std::to_string(*status)};
        break;
    }
    return read_body(handle, request.body_limit, deadline);
}

Result<std::string> fetch_by(const HttpsRequest& request, const Address& address, Clock::time_point deadline) {
    const InternetHandle session = open_session(user_route(address.whole, deadline));
    if (!session) return winhttp_failure("cannot start an HTTP session");
    const InternetHandle connection(WinHttpConnect(session.get(), address.host.c_str(), address.port, 0));
    if (!connection) return winhttp_failure("cannot reach the server");
    HINTERNET handle = WinHttpOpenRequest(connection.get(), L"GET", address.path_and_query.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (!handle) return winhttp_failure("cannot start the request");
    const InternetHandle held(handle);
    return exchange(handle, request, deadline);
}

}  // namespace

Result<std::string> fetch_over_winhttp(const HttpsRequest& request) {
    const auto deadline = Clock::now() + request.whole_exchange;
    auto address = crack(request.url);
    // Not quoted: an address with user information would show it.
    if (!address) return Error{"not an https address of a server"};
    // WinHTTP's time-outs bound each wait, never the whole exchange (redirects,
    // a body that trickles in; wine keeps none on a receive): the exchange runs
    // on a thread of its own, and the caller has its answer by the deadline.
    // An exchange past it ends on its own, its answer unread.
    auto answer = std::make_shared<std::promise<Result<std::string>>>();
    auto answered = answer->get_future();
    std::thread([request, address = std::move(*address), deadline, answer] {
        answer->set_value(fetch_by(request, address, deadline));
    }).detach();
    if (answered.wait_until(deadline) == std::future_status::timeout) return Error{"no reply within the time allowed"};
    return answered.get();
}

}  // namespace quillora::shell::win32
