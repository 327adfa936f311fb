#include "https_fetch.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "proxy_asker.hpp"
#include "proxy_lookup.hpp"

namespace quillora::shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct Body {
    std::string bytes;
    std::size_t cap = 0;
    bool over_cap = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t length = size * count;
    if (length > body.cap - body.bytes.size()) {
        body.over_cap = true;
        return 0;  // anything short of length ends the transfer
    }
    body.bytes.append(data, length);
    return length;
}

// Every option must take: an option that did not would leave a weaker
// transfer than the one asked for.
class Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}

    template <class Value>
    Options& set(CURLoption option, Value value) {
        if (code_ == CURLE_OK) code_ = curl_easy_setopt(easy_, option, value);
        return *this;
    }
    CURLcode code() const { return code_; }

private:
    CURL* easy_;
    CURLcode code_ = CURLE_OK;
};

void set_route(Options& options, const ProxyRoute& route) {
    switch (route.kind) {
        case ProxyRoute::Kind::Environment: break;  // libcurl reads the proxy variables itself when none is set
        case ProxyRoute::Kind::Direct: options.set(CURLOPT_PROXY, ""); break;
        case ProxyRoute::Kind::Proxy:
            // no_proxy still applies, as libcurl applies it to any proxy.
            options.set(CURLOPT_PROXY, route.proxy.c_str());
            break;
    }
}

// A proxy asks with 407; some (tinyproxy among them) refuse a wrong answer to a
// tunnel with a site's 401, which on a CONNECT can only be the proxy's.
bool proxy_refuses(long connect_status) { return connect_status == 407 || connect_status == 401; }

struct Attempt {
    Result<std::string> result;
    bool replied = false;      // the service answered, whatever its status
    bool proxy_asked = false;  // the proxy wants (other) credentials
};

Attempt fetch_once(const HttpsRequest& request, const ProxyRoute& route, std::chrono::milliseconds time_left,
                   bool another_route_after, const std::optional<Credential>& proxy_credential) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return {Error{"cannot start an HTTP transfer"}};

    Body body;
    body.cap = request.body_limit;
    char error_text[CURL_ERROR_SIZE] = {};
    // Peer and host verification are libcurl's defaults, against the CA file
    // the system's libcurl was built with: the system's trust store.
    Options options(easy.get());
    options.set(CURLOPT_URL, request.url.c_str())
        .set(CURLOPT_HTTPGET, 1L)
        .set(CURLOPT_PROTOCOLS_STR, "https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "https")
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, request.redirects)
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count()))
        .set(CURLOPT_NOSIGNAL, 1L)  // other threads run; no SIGALRM for name look-ups
        .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit))
        .set(CURLOPT_WRITEFUNCTION, append_body)
        .set(CURLOPT_WRITEDATA, &body)
        .set(CURLOPT_ERRORBUFFER, error_text);
    if (another_route_after)
        options.set(CURLOPT_CONNECTTIMEOUT_MS,
                    static_cast<long>(std::min(time_left, connect_before_next_route).count()));
    set_route(options, route);
    // Options of their own, never in the proxy's address, which libcurl may quote.
    if (proxy_credential)
        options.set(CURLOPT_PROXYUSERNAME, proxy_credential->user().c_str())
            .set(CURLOPT_PROXYPASSWORD, proxy_credential->password().c_str())
            .set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    if (options.code() != CURLE_OK)
        return {Error{std::string("cannot set up the transfer: ") + curl_easy_strerror(options.code())}};

    const CURLcode done = curl_easy_perform(easy.get());
    // Zero until the service itself answers: a proxy's refusal of the tunnel
    // is not the service's reply.
    long status = 0;
    const bool has_status = curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
    const bool replied = has_status && status != 0;
    long connect_status = 0;
    const bool proxy_asked = !replied &&
                             curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &connect_status) == CURLE_OK &&
                             proxy_refuses(connect_status);
    if (proxy_asked) return {Error{"the proxy asks for a user name and password"}, false, true};
    if (done != CURLE_OK) {
        if (body.over_cap)
            return {Error{"the reply is larger than " + std::to_string(request.body_limit) + " bytes"}, replied};
        // libcurl's own account may quote a proxy's address, credentials and
        // all, be it ours or the environment's; its fixed text never does.
        const bool detailed = error_text[0] && route.kind == ProxyRoute::Kind::Direct;
        return {Error{detailed ? error_text : curl_easy_strerror(done)}, replied};
    }
    if (!has_status) return {Error{"the reply has no status"}, replied};
    if (status >= 400) return {Error{"the reply has status " + std::to_string(status)}, replied};
    return {std::move(body.bytes), replied};
}

}  // namespace

ProxyVerdict try_proxy_credential(const Asker& proxy, const std::string& address, const Credential& credential,
                                  std::chrono::milliseconds limit) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return ProxyVerdict::Unknown;
    const std::string proxy_url = "http://" + host_and_port(proxy);
    // Only the tunnel: nothing is sent through it, no TLS is begun.
    const std::string target = "http://" + address;
    Options options(easy.get());
    options.set(CURLOPT_URL, target.c_str())
        .set(CURLOPT_PROXY, proxy_url.c_str())
        .set(CURLOPT_NOPROXY, "")
        .set(CURLOPT_HTTPPROXYTUNNEL, 1L)
        .set(CURLOPT_CONNECT_ONLY, 1L)
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()))
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_PROXYUSERNAME, credential.user().c_str())
        .set(CURLOPT_PROXYPASSWORD, credential.password().c_str())
        .set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    if (options.code() != CURLE_OK) return ProxyVerdict::Unknown;
    const CURLcode done = curl_easy_perform(easy.get());
    long connect_status = 0;
    (void)curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &connect_status);
    if (proxy_refuses(connect_status)) return ProxyVerdict::Refused;
    return done == CURLE_OK && connect_status == 200 ? ProxyVerdict::Accepted : ProxyVerdict::Unknown;
}

Result<std::string> fetch_over_https(const HttpsRequest& request, std::span<const ProxyRoute> routes,
                                     const ProxyCredentials& answers) {
    auto deadline = Clock::now() + request.whole_exchange;
    Result<std::string> last = Error{"no route to try"};
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const auto proxy = proxy_asker(routes[i]);
        // An answer the run already has goes with the first attempt.
        std::optional<Credential> credential;
        if (proxy && answers.known) credential = answers.known(*proxy);
        // As the pages do, the proxy gets so many refusals in a row, then no more answers.
        for (int refused = 0;;) {
            const auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // libcurl reads a time-out of 0 as none at all.
            if (time_left.count() <= 0) return Error{"no reply within the time allowed"};
            Attempt attempt = fetch_once(request, routes[i], time_left, i + 1 < routes.size(), credential);
            if (attempt.result || attempt.replied) return std::move(attempt.result);
            last = std::move(attempt.result);
            if (!attempt.proxy_asked || !proxy || !answers.after_asking) break;
            if (credential && ++refused >= refusals_before_giving_up) break;
            auto next = answers.after_asking(*proxy, credential);
            if (!next) break;
            credential = std::move(next);
            // The time the user took to answer is not the exchange's.
            deadline = Clock::now() + request.whole_exchange;
        }
    }
    return last;
}

Result<std::string> fetch_https_as_pages_do(const HttpsRequest& request, const ProxyCredentials& credentials) {
    // A lookup that fails leaves the environment's proxy, as for no answer at all.
    const auto answers = gio_proxies_for(request.url);
    const auto routes =
        plan_proxy_routes(answers ? std::span<const std::string>(answers.value()) : std::span<const std::string>());
    return fetch_over_https(request, routes, credentials);
}

}  // namespace quillora::shell::gtk
