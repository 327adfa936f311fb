#include "quillora/shell/proxies.hpp"

#include <atomic>

namespace quillora::shell {
namespace {

// Installed by the backend, which lives in another library: the program's
// logic links without it (its unit tests do), and then simply finds none.
std::atomic<ProxyLookup> installed_lookup{nullptr};

}  // namespace

Result<ProxyAnswers> proxies_for(const std::string& url) {
    const ProxyLookup lookup = installed_lookup.load(std::memory_order_acquire);
    if (!lookup) return Error{"this shell has no proxy lookup"};
    return lookup(url);
}

void detail::install_proxy_lookup(ProxyLookup lookup) { installed_lookup.store(lookup, std::memory_order_release); }

}  // namespace quillora::shell
