#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proxy_routes.hpp"

using quillora::shell::gtk::plan_proxy_routes;
using quillora::shell::gtk::ProxyRoute;

namespace {

const ProxyRoute environment{ProxyRoute::Kind::Environment, {}};
const ProxyRoute direct{ProxyRoute::Kind::Direct, {}};

ProxyRoute via(std::string proxy) { return {ProxyRoute::Kind::Proxy, std::move(proxy)}; }

struct RoutesCase {
    const char* name;
    std::vector<std::string> answers;
    std::vector<ProxyRoute> expected;
};

void PrintTo(const RoutesCase& c, std::ostream* os) { *os << c.name; }

class ProxyRoutes : public testing::TestWithParam<RoutesCase> {};

TEST_P(ProxyRoutes, FollowTheSystemsAnswerInItsOrder) {
    const auto routes = plan_proxy_routes(GetParam().answers);
    ASSERT_EQ(routes.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < routes.size(); ++i) {
        EXPECT_EQ(routes[i].kind, GetParam().expected[i].kind) << "route " << i;
        EXPECT_EQ(routes[i].proxy, GetParam().expected[i].proxy) << "route " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyRoutes,
    testing::Values(
        // No proxy named: the environment's proxy, if it names one, as before.
        RoutesCase{"no_answer", {}, {environment}}, RoutesCase{"direct_only", {"direct://"}, {environment}},
        RoutesCase{"direct_twice", {"direct://", "DIRECT://"}, {environment}},
        RoutesCase{"only_unusable_answers", {"ftp://proxy:21", "", "proxy:3128", "http://"}, {environment}},

        RoutesCase{"http_proxy", {"http://proxy.empresa:3128"}, {via("http://proxy.empresa:3128")}},
        RoutesCase{"https_proxy", {"https://proxy.empresa:443"}, {via("https://proxy.empresa:443")}},
        RoutesCase{"credentials_kept_as_given",
                   {"http://us%20er:p%40ss%3Aw@proxy:8080"},
                   {via("http://us%20er:p%40ss%3Aw@proxy:8080")}},
        RoutesCase{"ipv6_proxy", {"http://[2001:db8::1]:3128"}, {via("http://[2001:db8::1]:3128")}},
        RoutesCase{"scheme_in_capitals", {"HTTP://proxy:3128"}, {via("http://proxy:3128")}},

        // The host name goes to the proxy for SOCKS 5 and 4a, as the
        // system's stack sends it; "socks" may be any version.
        RoutesCase{"socks5_resolves_at_the_proxy", {"socks5://proxy:1080"}, {via("socks5h://proxy:1080")}},
        RoutesCase{"socks4a", {"socks4a://proxy:1080"}, {via("socks4a://proxy:1080")}},
        RoutesCase{"socks4", {"socks4://proxy:1080"}, {via("socks4://proxy:1080")}},
        RoutesCase{"socks_of_any_version_newest_first",
                   {"socks://proxy:1080"},
                   {via("socks5h://proxy:1080"), via("socks4a://proxy:1080"), via("socks4://proxy:1080")}},
        RoutesCase{"socks_as_the_desktop_lists_it",
                   {"socks5://proxy:1080", "socks4a://proxy:1080", "socks4://proxy:1080"},
                   {via("socks5h://proxy:1080"), via("socks4a://proxy:1080"), via("socks4://proxy:1080")}},

        // Several answers: tried in the system's order; a direct answer
        // among proxies is a real direct connection.
        RoutesCase{"proxies_in_order",
                   {"http://primeiro:3128", "socks5://segundo:1080"},
                   {via("http://primeiro:3128"), via("socks5h://segundo:1080")}},
        RoutesCase{"proxy_then_direct", {"http://proxy:3128", "direct://"}, {via("http://proxy:3128"), direct}},
        RoutesCase{"direct_then_proxy", {"direct://", "http://proxy:3128"}, {direct, via("http://proxy:3128")}},
        RoutesCase{
            "repeats_tried_once",
            {"http://proxy:3128", "socks://s:1080", "http://proxy:3128", "socks5://s:1080", "direct://", "direct://"},
            {via("http://proxy:3128"), via("socks5h://s:1080"), via("socks4a://s:1080"), via("socks4://s:1080"),
             direct}},
        RoutesCase{"unusable_answers_skipped",
                   {"ftp://proxy:21", "http://proxy:3128", "gopher://x:70", "direct://"},
                   {via("http://proxy:3128"), direct}},

        // Hostile or broken answers name no proxy.
        RoutesCase{"blank_inside", {"http://proxy:3128 http://other:1", "direct://"}, {environment}},
        RoutesCase{"line_break_inside", {"http://proxy:3128\r\nX: y"}, {environment}},
        RoutesCase{"no_host", {"http:///path", "socks5://@:1080"}, {environment}},
        RoutesCase{"no_separator", {"http:proxy:3128", "socks5:/proxy"}, {environment}},
        RoutesCase{"unknown_scheme_with_known_suffix", {"xhttp://proxy:3128", "socks6://proxy:1080"}, {environment}}));

}  // namespace
