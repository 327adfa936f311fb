#include "connection_loss.hpp"

#include <string_view>

#include "quillora/shell/builtin_pages.hpp"

namespace quillora {
namespace {

constexpr std::string_view opening_screen = "/index.html";

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Everything but the unreserved characters escaped: the value cannot end the
// parameter, the query or the URL it sits in.
std::string query_value(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (is_unreserved(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

// The whole authority must be the host: user information could make a service
// address name another, and a port another service.
bool authority_is_host(std::string_view text, std::string_view host) {
    const auto start = text.find("://");
    if (start == std::string_view::npos) return false;
    return text.substr(start + 3, text.find_first_of("/?#", start + 3) - (start + 3)) == host;
}

bool is_service_address(const shell::Url& url, const NavigationTables& tables) {
    if (url.scheme != "https" || !url.host) return false;
    if (*url.host != tables.service_hosts[0] && *url.host != tables.service_hosts[1]) return false;
    return authority_is_host(url.text, *url.host) && load_test(url, tables) == shell::NavigationVerdict::Load;
}

}  // namespace

std::string no_connection_address(shell::LoadFailureKind kind, const shell::Url& retry_address,
                                  const NavigationTables& tables) {
    std::string address = shell::builtin_page_address(opening_screen);
    address += kind == shell::LoadFailureKind::Tls ? "?falha=certificado" : "?falha=rede";
    if (is_service_address(retry_address, tables)) address += "&endereco=" + query_value(retry_address.text);
    return address;
}

std::optional<shell::LoadFailureAnswer> answer_load_failure(const shell::LoadFailure& failure,
                                                            const NavigationTables& tables) {
    using Kind = shell::LoadFailureKind;
    if (failure.kind == Kind::Cancelled || failure.kind == Kind::Policy) return std::nullopt;
    if (failure.url.scheme == tables.own_scheme) return std::nullopt;
    // A retry that failed again takes the no-connection state's place instead of
    // piling up entries that Back would walk through.
    const bool on_builtin_page = failure.shown && failure.shown->scheme == tables.own_scheme;
    return shell::LoadFailureAnswer{no_connection_address(failure.kind, failure.url, tables), on_builtin_page};
}

shell::LoadFailedHook make_load_failed_hook() {
    return [](const shell::LoadFailure& failure) { return answer_load_failure(failure, program_tables()); };
}

}  // namespace quillora
