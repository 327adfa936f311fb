#pragma once

#include <optional>

#include "proxy_routes.hpp"
#include "quillora/shell/authentication.hpp"

namespace quillora::shell::gtk {

// The HTTP or HTTPS proxy a route goes through, as the web view's question names it;
// none for another route, for a proxy of another kind, or for one whose
// address carries credentials of its own (the settings' answer stands).
std::optional<Asker> proxy_asker(const ProxyRoute& route);

}  // namespace quillora::shell::gtk
