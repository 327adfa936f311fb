#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "proxy_routes.hpp"
#include "quillora/shell/result.hpp"

namespace quillora {

struct FetchLimits {
    std::chrono::milliseconds whole_exchange{15'000};  // over every route tried
    // A route with another after it gets no longer to connect (proxy
    // handshakes included), so that a proxy that never answers leaves time
    // for the next route.
    std::chrono::milliseconds connect_before_next_route{5'000};
    std::size_t body_bytes = 1 << 20;  // far above any manifest
    long redirects = 5;
};

// One GET over https (redirects too), certificates checked against the
// system's trust store, no header of our own. A reply of status 400 or above
// is a failure; any other reply's body is the result.
// The routes are tried in turn: one that brought no reply from the service
// (the proxy unreachable or refusing, the connection failing) gives way to
// the next; any reply ends the search.
// Call curl_global_init once, on the main thread, before the first fetch.
shell::Result<std::string> fetch_over_https(const std::string& url, std::span<const ProxyRoute> routes,
                                            const FetchLimits& limits = {});

}  // namespace quillora
