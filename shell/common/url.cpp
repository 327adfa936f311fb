#include "quillora/shell/url.hpp"

#include <algorithm>
#include <array>

#include "quillora/shell/ascii.hpp"

namespace quillora::shell {
namespace {

bool is_scheme_char(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_special(std::string_view scheme) {
    static constexpr std::array<std::string_view, 6> special{"ftp", "file", "http", "https", "ws", "wss"};
    return std::find(special.begin(), special.end(), scheme) != special.end();
}

// The authority's host: after any user info, before any port.
std::string_view host_of(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

std::optional<Url> split_url(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!is_scheme_char(text[i], i == 0)) return std::nullopt;

    Url url;
    url.scheme = ascii_lowered(text.substr(0, colon));
    url.text = std::string(text);
    std::copy(url.scheme.begin(), url.scheme.end(), url.text.begin());

    const auto rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return url;
    const auto authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    const auto host = host_of(authority);
    if (host.empty()) return url;

    const auto host_start = static_cast<std::size_t>(host.data() - text.data());
    if (is_special(url.scheme)) {
        url.host = ascii_lowered(host);
        std::copy(url.host->begin(), url.host->end(), url.text.begin() + static_cast<std::ptrdiff_t>(host_start));
    } else {
        url.host = std::string(host);
    }
    return url;
}

}  // namespace quillora::shell
