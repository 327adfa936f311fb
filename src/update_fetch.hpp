#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "quillora/shell/result.hpp"

namespace quillora {

struct FetchLimits {
    std::chrono::milliseconds whole_exchange{15'000};
    std::size_t body_bytes = 1 << 20;  // far above any manifest
    long redirects = 5;
};

// One GET over https (redirects too), certificates checked against the
// system's trust store, no header of our own. A reply of status 400 or above
// is a failure; any other reply's body is the result.
// Call curl_global_init once, on the main thread, before the first fetch.
shell::Result<std::string> fetch_over_https(const std::string& url, const FetchLimits& limits = {});

}  // namespace quillora
