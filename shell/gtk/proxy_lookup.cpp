#include "proxy_lookup.hpp"

#include <gio/gio.h>

#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {

Result<ProxyAnswers> gio_proxies_for(const std::string& url) {
    // The default resolver is made once per process and is safe to ask from
    // any thread; it is GIO's to keep, not ours to release.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    GErrorPtr error;
    gchar** answers = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, error.out());
    if (!answers) return Error{std::string("the proxy lookup failed: ") + error.message()};
    ProxyAnswers out;
    for (gchar** answer = answers; *answer; ++answer) out.emplace_back(*answer);
    g_strfreev(answers);
    return out;
}

}  // namespace quillora::shell::gtk
