#include "page_access.hpp"

#include <algorithm>

#include "build_config.hpp"
#include "main_window.hpp"
#include "print_command.hpp"
#include "quillora/shell/builtin_pages.hpp"

namespace quillora {
namespace {

constexpr std::array<GrantEntry, 3> grant{{
    {print_command, main_window_label, {OriginRule::Kind::BuiltinPages, {}, {}}},
    {print_command, main_window_label, {OriginRule::Kind::UrlPattern, "https", build::service_hosts[0]}},
    {print_command, main_window_label, {OriginRule::Kind::UrlPattern, "https", build::service_hosts[1]}},
}};

bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_scheme(std::string_view text) {
    if (text.empty() || !is_lower_alpha(text.front())) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_lower_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; });
}

// A serialised host is lower case: DNS labels, IPv4, or a bracketed IPv6.
bool is_host(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '[') {
        return text.size() > 2 && text.back() == ']' && std::all_of(text.begin() + 1, text.end() - 1, [](char c) {
                   return is_digit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
               });
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_lower_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_'; });
}

bool is_port(std::string_view text) {
    return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), is_digit);
}

bool matches(const OriginRule& rule, const CallerOrigin& origin) {
    switch (rule.kind) {
        case OriginRule::Kind::BuiltinPages: return origin.kind == CallerOrigin::Kind::BuiltinPages;
        case OriginRule::Kind::UrlPattern:
            // A pattern that writes no port admits the scheme's default port
            // only, which a serialised origin leaves out.
            return origin.kind == CallerOrigin::Kind::Web && origin.scheme == rule.scheme && origin.host == rule.host &&
                   !origin.port;
    }
    return false;
}

}  // namespace

CallerOrigin classify_origin(std::optional<std::string_view> serialised) {
    if (!serialised) return {};
    const std::string_view text = *serialised;
    if (text == shell::builtin_pages_origin()) return {CallerOrigin::Kind::BuiltinPages, {}, {}, {}};

    const auto separator = text.find("://");
    if (separator == std::string_view::npos) return {};
    const auto scheme = text.substr(0, separator);
    auto authority = text.substr(separator + 3);

    std::optional<std::string> port;
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const auto digits = authority.substr(colon + 1);
        if (!is_port(digits)) return {};
        port = std::string(digits);
        authority = authority.substr(0, colon);
    }
    if (!is_scheme(scheme) || !is_host(authority)) return {};
    return {CallerOrigin::Kind::Web, std::string(scheme), std::string(authority), std::move(port)};
}

Access judge_page_access(std::span<const GrantEntry> entries, std::string_view command, std::string_view window_label,
                         const CallerOrigin& origin) {
    bool known = false;
    for (const auto& entry : entries) {
        if (entry.command != command) continue;
        known = true;
        if (entry.window_label == window_label && matches(entry.origin, origin)) return Access::Allowed;
    }
    return known ? Access::Refused : Access::UnknownCommand;
}

std::span<const GrantEntry> page_access_grant() { return grant; }

}  // namespace quillora
