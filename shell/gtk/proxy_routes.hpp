#pragma once

#include <span>
#include <string>
#include <vector>

namespace quillora::shell::gtk {

// One way for a transfer of ours to reach an address.
struct ProxyRoute {
    enum class Kind {
        Environment,  // libcurl's own reading of https_proxy, all_proxy and no_proxy
        Direct,       // no proxy at all, whatever the environment says
        Proxy,        // through `proxy`, in libcurl's form ("socks5h://host:1080")
    };
    Kind kind = Kind::Environment;
    std::string proxy;  // may hold credentials: never shown, logged or stored

    bool operator==(const ProxyRoute&) const = default;
};

// The routes to try in turn, from the system's proxy answers for the address
// (best first: proxy URLs and "direct://"). An answer that names no proxy
// libcurl can use is left out. Where the answers name no usable proxy at all
// (no answer, only "direct://"), the one route is the environment: a proxy
// the environment names is still used then, as it always was.
std::vector<ProxyRoute> plan_proxy_routes(std::span<const std::string> answers);

}  // namespace quillora::shell::gtk
