#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "proxy_routes.hpp"
#include "quillora/shell/authentication.hpp"
#include "quillora/shell/https_fetch.hpp"
#include "quillora/shell/result.hpp"

namespace quillora::shell::gtk {

// A route with another after it gets no longer to connect (proxy handshakes
// included), so that a proxy that never answers leaves time for the next route.
inline constexpr std::chrono::milliseconds connect_before_next_route{5'000};

// One GET over https (redirects too), certificates checked against the
// system's trust store, no header of our own. A reply of status 400 or above
// is a failure; any other reply's body is the result.
// The routes are tried in turn: one that brought no reply from the service
// (the proxy unreachable or refusing, the connection failing) gives way to
// the next; any reply ends the search.
// Call curl_global_init once, on the main thread, before the first fetch.
// A proxy that asks for a user name and password gets what `answers` gives.
struct ProxyCredentials {
    // The run's answer for the proxy, if it has one already: sent from the first attempt on.
    std::function<std::optional<Credential>(const Asker& proxy)> known;
    // Once the proxy has asked: an answer other than `refused` (the secret service's, or
    // the one the user gives the web view's question); none when there will be none.
    std::function<std::optional<Credential>(const Asker& proxy, const std::optional<Credential>& refused)> after_asking;
};
Result<std::string> fetch_over_https(const HttpsRequest& request, std::span<const ProxyRoute> routes,
                                     const ProxyCredentials& answers);

enum class ProxyVerdict {
    Accepted,
    Refused,
    Unknown,  // the proxy unreachable, slow, or answering otherwise: the pair stands untried
};
// Whether the HTTP proxy opens a tunnel to `address` ("host:port") for the pair.
// Blocks: call from a worker.
ProxyVerdict try_proxy_credential(const Asker& proxy, const std::string& address, const Credential& credential,
                                  std::chrono::milliseconds limit);

// The routes the system's proxy settings give for the address, then the fetch.
Result<std::string> fetch_https_as_pages_do(const HttpsRequest& request, const ProxyCredentials& answers);

}  // namespace quillora::shell::gtk
