#pragma once

// Which proxies the system names for reaching an address: the desktop's proxy
// settings (an automatic-configuration script included) and the environment,
// read the way the backend's own network stack reads them, so that a transfer
// of the program's own goes where the web view's would.

#include <string>
#include <vector>

#include "quillora/shell/result.hpp"

namespace quillora::shell {

// Each answer a URL, best first: a proxy ("http://host:3128",
// "socks5://host:1080", with the user and password the settings hold, if
// any) or "direct://" for none. An answer may carry credentials: never show,
// log or store it.
using ProxyAnswers = std::vector<std::string>;
using ProxyLookup = Result<ProxyAnswers> (*)(const std::string& url);

// Safe on any thread; may block (a script may run, a settings service may be
// asked). An error where the backend has no lookup.
Result<ProxyAnswers> proxies_for(const std::string& url);

namespace detail {

// The backend's lookup, installed once on the main thread before any other
// thread may ask.
void install_proxy_lookup(ProxyLookup lookup);

}  // namespace detail
}  // namespace quillora::shell
