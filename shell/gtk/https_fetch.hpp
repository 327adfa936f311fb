#pragma once

#include <chrono>
#include <span>
#include <string>

#include "proxy_routes.hpp"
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
Result<std::string> fetch_over_https(const HttpsRequest& request, std::span<const ProxyRoute> routes);

// The routes the system's proxy settings give for the address, then the fetch.
Result<std::string> fetch_https_as_pages_do(const HttpsRequest& request);

}  // namespace quillora::shell::gtk
