#include <gtest/gtest.h>

#include <string>

#include "build_config.hpp"
#include "page_access.hpp"

namespace {

using quillora::Access;
using quillora::CallerOrigin;
using quillora::classify_origin;
using quillora::judge_page_access;
using quillora::page_access_grant;

const std::string www_host(quillora::build::service_hosts[0]);
const std::string bare_host(quillora::build::service_hosts[1]);

struct JudgeCase {
    const char* name;
    std::string command;
    std::string window;
    std::optional<std::string> origin;
    Access expected;
};

void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

class JudgingCalls : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgingCalls, FollowsTheGrant) {
    const auto& row = GetParam();
    const auto origin = row.origin ? std::optional<std::string_view>(*row.origin) : std::nullopt;
    EXPECT_EQ(judge_page_access(page_access_grant(), row.command, row.window, classify_origin(origin)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Grant, JudgingCalls,
    testing::Values(
        JudgeCase{"opening_screen_in_main_window", "imprimir", "principal", "quillora://localhost", Access::Allowed},
        JudgeCase{"service_www_host", "imprimir", "principal", "https://" + www_host, Access::Allowed},
        JudgeCase{"service_bare_host", "imprimir", "principal", "https://" + bare_host, Access::Allowed},
        JudgeCase{"service_over_http", "imprimir", "principal", "http://" + www_host, Access::Refused},
        JudgeCase{"service_on_other_port", "imprimir", "principal", "https://" + www_host + ":8443", Access::Refused},
        JudgeCase{"service_host_as_prefix", "imprimir", "principal", "https://" + www_host + ".evil.example",
                  Access::Refused},
        JudgeCase{"service_host_as_suffix", "imprimir", "principal", "https://evil" + bare_host, Access::Refused},
        JudgeCase{"subdomain_of_service", "imprimir", "principal", "https://api." + bare_host, Access::Refused},
        JudgeCase{"upper_case_host_not_normalised", "imprimir", "principal", "https://WWW." + bare_host,
                  Access::Refused},
        JudgeCase{"trailing_dot_host", "imprimir", "principal", "https://" + www_host + ".", Access::Refused},
        JudgeCase{"origin_with_path", "imprimir", "principal", "https://" + www_host + "/entrar", Access::Refused},
        JudgeCase{"origin_with_user_info", "imprimir", "principal", "https://x@" + www_host, Access::Refused},
        JudgeCase{"foreign_site_frame", "imprimir", "principal", "https://example.com", Access::Refused},
        JudgeCase{"opaque_origin_of_data_document", "imprimir", "principal", "null", Access::Refused},
        JudgeCase{"no_origin", "imprimir", "principal", std::nullopt, Access::Refused},
        JudgeCase{"empty_origin", "imprimir", "principal", "", Access::Refused},
        JudgeCase{"builtin_scheme_other_host", "imprimir", "principal", "quillora://evil", Access::Refused},
        JudgeCase{"builtin_origin_with_port", "imprimir", "principal", "quillora://localhost:1", Access::Refused},
        JudgeCase{"builtin_origin_with_slash", "imprimir", "principal", "quillora://localhost/", Access::Refused},
        JudgeCase{"file_origin", "imprimir", "principal", "file://", Access::Refused},
        JudgeCase{"print_window_own_document", "imprimir", "impressao-0", "null", Access::Refused},
        JudgeCase{"print_window_service_page", "imprimir", "impressao-0", "https://" + www_host, Access::Refused},
        JudgeCase{"print_window_opening_screen", "imprimir", "impressao-3", "quillora://localhost", Access::Refused},
        JudgeCase{"label_prefix_of_main", "imprimir", "principal2", "https://" + www_host, Access::Refused},
        JudgeCase{"label_in_capitals", "imprimir", "PRINCIPAL", "https://" + www_host, Access::Refused},
        JudgeCase{"empty_label", "imprimir", "", "https://" + www_host, Access::Refused},
        JudgeCase{"command_in_capitals", "Imprimir", "principal", "https://" + www_host, Access::UnknownCommand},
        JudgeCase{"command_with_trailing_space", "imprimir ", "principal", "https://" + www_host,
                  Access::UnknownCommand},
        JudgeCase{"empty_command", "", "principal", "https://" + www_host, Access::UnknownCommand},
        JudgeCase{"dialog_command", "plugin:dialog|message", "principal", "https://" + www_host,
                  Access::UnknownCommand},
        JudgeCase{"opener_command", "abrir", "principal", "quillora://localhost", Access::UnknownCommand},
        JudgeCase{"command_with_nul", std::string("imprimir\0x", 10), "principal", "https://" + www_host,
                  Access::UnknownCommand}),
    [](const auto& row) { return std::string(row.param.name); });

struct OriginCase {
    const char* name;
    const char* text;
    CallerOrigin expected;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class ReadingOrigins : public testing::TestWithParam<OriginCase> {};

TEST_P(ReadingOrigins, SplitsOnlyWellFormedSerialisations) {
    EXPECT_EQ(classify_origin(std::string_view(GetParam().text)), GetParam().expected);
}

using Kind = CallerOrigin::Kind;

INSTANTIATE_TEST_SUITE_P(
    Origins, ReadingOrigins,
    testing::Values(OriginCase{"builtin_pages", "quillora://localhost", {Kind::BuiltinPages, "", "", std::nullopt}},
                    OriginCase{"https", "https://www.quillora.com.br", {Kind::Web, "https", "www.quillora.com.br", {}}},
                    OriginCase{"with_port", "http://127.0.0.1:8080", {Kind::Web, "http", "127.0.0.1", "8080"}},
                    OriginCase{"ipv6", "https://[::1]", {Kind::Web, "https", "[::1]", {}}},
                    OriginCase{"ipv6_with_port", "https://[::1]:444", {Kind::Web, "https", "[::1]", "444"}},
                    OriginCase{"null", "null", {}}, OriginCase{"empty_port", "https://a.b:", {}},
                    OriginCase{"port_too_long", "https://a.b:123456", {}}, OriginCase{"no_host", "https://", {}},
                    OriginCase{"path", "https://a.b/c", {}}, OriginCase{"query", "https://a.b?c", {}},
                    OriginCase{"space", "https://a b", {}}, OriginCase{"upper_case_scheme", "HTTPS://a.b", {}},
                    OriginCase{"nothing_before_separator", "://a.b", {}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
