#pragma once

#include <string>
#include <string_view>

namespace quillora::shell::win32 {

// The path of an absolute URL ("/index.html" of "quillora://localhost/index.html?x"),
// without query or fragment; "/" when it has none.
std::string url_path(std::string_view url);

// %XX sequences decoded; text that does not decode to UTF-8 is kept as sent,
// so that a refusal still names what was asked.
std::string percent_decoded(std::string_view text);

}  // namespace quillora::shell::win32

#include <optional>

#include "quillora/shell/permissions.hpp"

namespace quillora::shell::win32 {

// The origin of an absolute URL as permissions are kept by: scheme, host and
// port, the scheme's own port as 0. None without a host.
std::optional<SiteOrigin> site_origin_of(std::string_view url);

}  // namespace quillora::shell::win32
