#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "proxy_asker.hpp"

using quillora::shell::Asker;
using quillora::shell::AskerKind;
using quillora::shell::gtk::proxy_asker;
using quillora::shell::gtk::ProxyRoute;

namespace {

struct AskerCase {
    const char* name;
    ProxyRoute route;
    std::optional<Asker> expected;
};

void PrintTo(const AskerCase& c, std::ostream* os) { *os << c.name; }

ProxyRoute via(std::string proxy) { return {ProxyRoute::Kind::Proxy, std::move(proxy)}; }
Asker proxy_at(std::string host, std::uint16_t port) { return {AskerKind::Proxy, std::move(host), port}; }

class ProxyAsker : public testing::TestWithParam<AskerCase> {};

TEST_P(ProxyAsker, NamesTheProxyAsTheWebViewsQuestionDoes) {
    EXPECT_EQ(proxy_asker(GetParam().route), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyAsker,
    testing::Values(AskerCase{"http_proxy_by_address", via("http://127.0.0.1:3128"), proxy_at("127.0.0.1", 3128)},
                    AskerCase{"https_proxy_by_name", via("https://proxy.empresa.com.br:443"),
                              proxy_at("proxy.empresa.com.br", 443)},
                    AskerCase{"trailing_path_left_out", via("http://proxy:8080/"), proxy_at("proxy", 8080)},
                    AskerCase{"ipv6_without_brackets", via("http://[fd00::1]:3128"), proxy_at("fd00::1", 3128)},
                    AskerCase{"socks_asks_nothing_of_ours", via("socks5h://127.0.0.1:1080"), std::nullopt},
                    AskerCase{"credentials_in_the_settings_stand", via("http://fulano:senha@proxy:3128"), std::nullopt},
                    AskerCase{"no_port", via("http://proxy"), std::nullopt},
                    AskerCase{"port_zero", via("http://proxy:0"), std::nullopt},
                    AskerCase{"port_too_large", via("http://proxy:65536"), std::nullopt},
                    AskerCase{"port_not_a_number", via("http://proxy:31a8"), std::nullopt},
                    AskerCase{"empty_host", via("http://:3128"), std::nullopt},
                    AskerCase{"unclosed_bracket", via("http://[fd00::1:3128"), std::nullopt},
                    AskerCase{"environment_route", {ProxyRoute::Kind::Environment, {}}, std::nullopt},
                    AskerCase{"direct_route", {ProxyRoute::Kind::Direct, {}}, std::nullopt}));

}  // namespace
