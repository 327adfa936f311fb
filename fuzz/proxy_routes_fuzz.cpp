// The system's proxy answers (NUL-separated here) come from settings and from
// automatic-configuration scripts. Whatever they say, the routes are the
// environment alone or proxies libcurl can read, each tried once.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "proxy_routes.hpp"

using namespace quillora::shell::gtk;
using quillora::fuzz::require;

namespace {

constexpr std::array<std::string_view, 5> curl_prefixes{"http://", "https://", "socks5h://", "socks4a://", "socks4://"};

std::vector<std::string> split_answers(std::string_view text) {
    std::vector<std::string> answers;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\0', start);
        answers.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return answers;
        start = end + 1;
    }
}

bool plain(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answers = split_answers(text);
    const auto routes = plan_proxy_routes(answers);

    require(!routes.empty(), "there is always a route");
    const bool environment_only = routes.size() == 1 && routes[0].kind == ProxyRoute::Kind::Environment;
    const bool any_proxy = std::any_of(routes.begin(), routes.end(),
                                       [](const ProxyRoute& r) { return r.kind == ProxyRoute::Kind::Proxy; });
    require(environment_only != any_proxy, "either the environment alone or at least one proxy");
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const ProxyRoute& route = routes[i];
        require(std::find(routes.begin() + static_cast<std::ptrdiff_t>(i) + 1, routes.end(), route) == routes.end(),
                "each route once");
        if (route.kind != ProxyRoute::Kind::Proxy) {
            require(route.proxy.empty(), "only a proxy route names a proxy");
            continue;
        }
        const auto prefix = std::find_if(curl_prefixes.begin(), curl_prefixes.end(),
                                         [&](std::string_view p) { return route.proxy.compare(0, p.size(), p) == 0; });
        require(prefix != curl_prefixes.end(), "a scheme libcurl reads");
        const std::string_view rest = std::string_view(route.proxy).substr(prefix->size());
        require(!rest.empty() && plain(rest), "a host, and no blank or control character");
        require(text.find(rest) != std::string_view::npos, "the proxy's address as the system gave it");
    }
    return 0;
}
