#pragma once

#include <string>

#include "quillora/shell/proxies.hpp"

namespace quillora::shell::gtk {

// GIO's default proxy resolver: the desktop's settings where the desktop has
// them, else the environment; the same resolver the engine's network stack
// asks for the web view's own loads.
Result<ProxyAnswers> gio_proxies_for(const std::string& url);

}  // namespace quillora::shell::gtk
