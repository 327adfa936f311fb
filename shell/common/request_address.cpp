#include "quillora/shell/request_address.hpp"

#include "quillora/shell/unicode_text.hpp"
#include "quillora/shell/url.hpp"

namespace quillora::shell {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string url_path(std::string_view url) {
    const std::size_t scheme_end = url.find(':');
    if (scheme_end == std::string_view::npos) return "/";
    std::string_view rest = url.substr(scheme_end + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t authority_end = rest.find_first_of("/?#");
        rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty()) return "/";
    return std::string(rest);
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::string(text);
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::string(text);
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // A NUL, sent or decoded, would cut the name short wherever it is shown.
    if (!is_valid_utf8(out) || out.find('\0') != std::string::npos) return std::string(text);
    return out;
}

std::optional<SiteOrigin> site_origin_of(std::string_view url) {
    const auto parts = split_url(url);
    if (!parts || !parts->host || parts->host->empty()) return std::nullopt;
    SiteOrigin origin{parts->scheme, *parts->host, 0};
    // The port follows the host, after any user information.
    std::string_view authority = url.substr(url.find("//") + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const std::size_t host_end = authority.starts_with('[') ? authority.find(']') : authority.find(':');
    if (host_end != std::string_view::npos) {
        const std::size_t colon = authority.find(':', host_end);
        if (colon != std::string_view::npos) {
            unsigned port = 0;
            const std::string_view digits = authority.substr(colon + 1);
            for (char c : digits) {
                if (c < '0' || c > '9') return std::nullopt;
                port = port * 10 + static_cast<unsigned>(c - '0');
                if (port > 65535) return std::nullopt;
            }
            origin.port = static_cast<std::uint16_t>(port);
        }
    }
    if ((origin.scheme == "https" && origin.port == 443) || (origin.scheme == "http" && origin.port == 80))
        origin.port = 0;
    return origin;
}

std::string origin_text(const SiteOrigin& origin) {
    // Appended piece by piece: GCC 12's optimiser takes a + b + c for an overlapping copy.
    std::string text = origin.scheme;
    text += "://";
    text += origin.host;
    if (origin.port != 0) {
        text += ':';
        text += std::to_string(origin.port);
    }
    return text;
}

}  // namespace quillora::shell
