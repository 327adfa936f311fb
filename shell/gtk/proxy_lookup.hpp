#pragma once

#include <string>

#include <vector>

#include "quillora/shell/result.hpp"

namespace quillora::shell::gtk {

// Each answer a URL, best first: a proxy ("http://host:3128",
// "socks5://host:1080", with the user and password the settings hold, if
// any) or "direct://" for none. An answer may carry credentials: never show,
// log or store it.
using ProxyAnswers = std::vector<std::string>;

// GIO's default proxy resolver: the desktop's settings where the desktop has
// them, else the environment; the same resolver the engine's network stack
// asks for the web view's own loads.
Result<ProxyAnswers> gio_proxies_for(const std::string& url);

}  // namespace quillora::shell::gtk
