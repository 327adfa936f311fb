#include "update_fetch.hpp"

#include <memory>

#include <curl/curl.h>

namespace quillora {
namespace {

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

}  // namespace

shell::Result<std::string> fetch_over_https(const std::string& url, const FetchLimits& limits) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return shell::Error{"cannot start an HTTP transfer"};

    Body body;
    body.cap = limits.body_bytes;
    char error_text[CURL_ERROR_SIZE] = {};
    // Peer and host verification are libcurl's defaults, against the CA file
    // the system's libcurl was built with: the system's trust store.
    Options options(easy.get());
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_HTTPGET, 1L)
        .set(CURLOPT_PROTOCOLS_STR, "https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "https")
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, limits.redirects)
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole_exchange.count()))
        .set(CURLOPT_NOSIGNAL, 1L)  // other threads run; no SIGALRM for name look-ups
        .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.body_bytes))
        .set(CURLOPT_WRITEFUNCTION, append_body)
        .set(CURLOPT_WRITEDATA, &body)
        .set(CURLOPT_ERRORBUFFER, error_text);
    if (options.code() != CURLE_OK)
        return shell::Error{std::string("cannot set up the transfer: ") + curl_easy_strerror(options.code())};

    if (const CURLcode done = curl_easy_perform(easy.get()); done != CURLE_OK) {
        if (body.over_cap) return shell::Error{"the reply is larger than " + std::to_string(limits.body_bytes) + " bytes"};
        return shell::Error{error_text[0] ? error_text : curl_easy_strerror(done)};
    }
    long status = 0;
    if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return shell::Error{"the reply has no status"};
    if (status >= 400) return shell::Error{"the reply has status " + std::to_string(status)};
    return std::move(body.bytes);
}

}  // namespace quillora
