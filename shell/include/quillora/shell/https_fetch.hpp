#pragma once

// One GET of the program's own over https, outside any web view: the backend
// sends it the way its pages' loads go (the system's proxies and trust store).

#include <chrono>
#include <cstddef>
#include <string>

namespace quillora::shell {

struct HttpsRequest {
    std::string url;
    std::chrono::milliseconds whole_exchange{15'000};  // connecting, every redirect and the body
    std::size_t body_limit = std::size_t{1} << 20;
    long redirects = 5;  // followed over https only
};

}  // namespace quillora::shell
