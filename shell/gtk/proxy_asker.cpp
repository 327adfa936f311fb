#include "proxy_asker.hpp"

#include <charconv>
#include <string_view>

namespace quillora::shell::gtk {
namespace {

std::optional<std::uint16_t> port_of(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Asker> proxy_asker(const ProxyRoute& route) {
    if (route.kind != ProxyRoute::Kind::Proxy) return std::nullopt;
    std::string_view authority = route.proxy;
    if (authority.starts_with("http://"))
        authority.remove_prefix(7);
    else if (authority.starts_with("https://"))
        authority.remove_prefix(8);
    else
        return std::nullopt;
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || authority.substr(close + 1, 1) != ":") return std::nullopt;
        host = authority.substr(1, close - 1);
        port = authority.substr(close + 2);
    } else {
        const auto colon = authority.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    const auto number = port_of(port);
    if (host.empty() || !number) return std::nullopt;
    return Asker{AskerKind::Proxy, std::string(host), *number};
}

}  // namespace quillora::shell::gtk
