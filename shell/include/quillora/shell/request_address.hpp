#pragma once

// What the shell reads of an address the runtime reports: the path a scheme
// answers, a command's name, and the origin permissions are kept by.

#include <optional>
#include <string>
#include <string_view>

#include "quillora/shell/permissions.hpp"

namespace quillora::shell {

// The path of an absolute URL ("/index.html" of "quillora://localhost/index.html?x"),
// without query or fragment; "/" when it has none.
std::string url_path(std::string_view url);

// %XX sequences decoded; text that does not decode to UTF-8, or holds a NUL,
// is kept as sent, so that a refusal still names what was asked.
std::string percent_decoded(std::string_view text);

// The origin of an absolute URL as permissions are kept by: scheme, host and
// port, the scheme's own port as 0. None without a host.
std::optional<SiteOrigin> site_origin_of(std::string_view url);

// The origin as a page's Origin header writes it: "https://host", with the
// port only when it is not the scheme's own.
std::string origin_text(const SiteOrigin& origin);

}  // namespace quillora::shell
