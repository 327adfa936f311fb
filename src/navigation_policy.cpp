#include "navigation_policy.hpp"

#include <algorithm>

#include "build_config.hpp"
#include "quillora/shell/builtin_pages.hpp"

namespace quillora {
namespace {

using shell::NavigationVerdict;

constexpr std::array<std::string_view, 3> schemes_that_load_anywhere{"blob", "data", "about"};
constexpr std::array<std::string_view, 5> external_open_schemes{"tel", "http", "https", "mailto", "whatsapp"};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& table) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

bool is_web(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool host_is(const shell::Url& url, std::optional<std::string_view> expected) {
    return url.host && expected && *url.host == *expected;
}

}  // namespace

const NavigationTables& program_tables() {
    static const NavigationTables tables{shell::builtin_pages_scheme, shell::builtin_pages_web_host,
                                         build::service_hosts};
    return tables;
}

NavigationVerdict load_test(const shell::Url& url, const NavigationTables& tables) {
    const std::string_view scheme = url.scheme;
    if (scheme.empty()) return NavigationVerdict::Refuse;
    if (is_one_of(scheme, schemes_that_load_anywhere) || scheme == tables.own_scheme) return NavigationVerdict::Load;
    if (scheme == "http")
        return host_is(url, tables.builtin_host) ? NavigationVerdict::Load : NavigationVerdict::Refuse;
    if (scheme == "https") {
        const bool known = host_is(url, tables.builtin_host) || host_is(url, tables.service_hosts[0]) ||
                           host_is(url, tables.service_hosts[1]);
        return known ? NavigationVerdict::Load : NavigationVerdict::Refuse;
    }
    return NavigationVerdict::Refuse;
}

HandOff external_hand_off(const shell::Url& url) {
    return is_one_of(std::string_view(url.scheme), external_open_schemes) ? HandOff::ToOpener : HandOff::None;
}

NavigationDecision decide_navigation(const shell::NavigationRequest& request, const NavigationTables& tables) {
    if (load_test(request.url, tables) == NavigationVerdict::Load) return {NavigationVerdict::Load, HandOff::None};
    if (request.scope == shell::FrameScope::TopFrame)
        return {NavigationVerdict::Refuse, external_hand_off(request.url)};
    // Frame unknown: it may be a frame of another site inside a service page.
    if (is_web(request.url.scheme)) return {NavigationVerdict::Load, HandOff::None};
    const bool users_own = request.user_gesture && external_hand_off(request.url) == HandOff::ToOpener;
    return {NavigationVerdict::Refuse, users_own ? HandOff::ToOpener : HandOff::None};
}

HandOff decide_new_window(const shell::NewWindowRequest& request) { return external_hand_off(request.url); }

void hand_off_externally(const shell::AppHandle& app, const shell::Url& url) {
    // No handler for the scheme, or the system refused: nothing to tell anyone.
    (void)app.opener().open_url(url.text);
}

shell::NavigationHook make_navigation_hook(shell::AppHandle app) {
    return [app = std::move(app)](const shell::NavigationRequest& request) {
        const auto decision = decide_navigation(request, program_tables());
        if (decision.hand_off == HandOff::ToOpener) hand_off_externally(app, request.url);
        return decision.verdict;
    };
}

shell::NewWindowHook make_new_window_hook(shell::AppHandle app) {
    return [app = std::move(app)](const shell::NewWindowRequest& request) {
        if (decide_new_window(request) == HandOff::ToOpener) hand_off_externally(app, request.url);
    };
}

}  // namespace quillora
