#include "proxy_routes.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "quillora/shell/ascii.hpp"

namespace quillora::shell::gtk {
namespace {

struct SchemeMapping {
    std::string_view answer;                       // the scheme as the system names it
    std::array<std::string_view, 3> curl_schemes;  // libcurl's, in the order to try; empty: none
};

// SOCKS 5 and 4a hand the host name to the proxy, as the system's own
// network stack does; only SOCKS 4 resolves it here. A bare "socks" may be
// any version: newest first, as the system's stack tries them.
constexpr std::array<SchemeMapping, 6> scheme_mappings{{
    {"http", {"http"}},
    {"https", {"https"}},
    {"socks", {"socks5h", "socks4a", "socks4"}},
    {"socks5", {"socks5h"}},
    {"socks4a", {"socks4a"}},
    {"socks4", {"socks4"}},
}};

constexpr std::string_view separator = "://";

// Blanks and control characters belong in no proxy address; libcurl would
// reject it or, worse, read something else into it.
bool plain_text(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

void add_once(std::vector<ProxyRoute>& routes, ProxyRoute route) {
    if (std::find(routes.begin(), routes.end(), route) == routes.end()) routes.push_back(std::move(route));
}

void add_routes_for(std::vector<ProxyRoute>& routes, std::string_view answer) {
    const auto split = answer.find(separator);
    if (split == std::string_view::npos) return;
    const std::string scheme = shell::ascii_lowered(answer.substr(0, split));
    const std::string_view rest = answer.substr(split + separator.size());
    if (scheme == "direct") {
        add_once(routes, {ProxyRoute::Kind::Direct, {}});
        return;
    }
    if (rest.empty() || rest.front() == '/' || rest.front() == '@' || !plain_text(rest)) return;
    const auto mapping = std::find_if(scheme_mappings.begin(), scheme_mappings.end(),
                                      [&](const SchemeMapping& m) { return m.answer == scheme; });
    if (mapping == scheme_mappings.end()) return;
    for (const std::string_view curl_scheme : mapping->curl_schemes) {
        if (curl_scheme.empty()) break;
        add_once(routes,
                 {ProxyRoute::Kind::Proxy, std::string(curl_scheme) + std::string(separator) + std::string(rest)});
    }
}

}  // namespace

std::vector<ProxyRoute> plan_proxy_routes(std::span<const std::string> answers) {
    std::vector<ProxyRoute> routes;
    for (const std::string& answer : answers) add_routes_for(routes, answer);
    const bool names_a_proxy = std::any_of(routes.begin(), routes.end(),
                                           [](const ProxyRoute& r) { return r.kind == ProxyRoute::Kind::Proxy; });
    if (!names_a_proxy) return {ProxyRoute{}};
    return routes;
}

}  // namespace quillora::shell::gtk
