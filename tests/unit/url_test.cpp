#include <gtest/gtest.h>

#include "quillora/shell/url.hpp"

using quillora::shell::split_url;
using quillora::shell::Url;

struct SplitCase {
    const char* name;
    const char* text;
    std::optional<Url> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplittingUrls : public testing::TestWithParam<SplitCase> {};

TEST_P(SplittingUrls, GivesSchemeHostAndNormalisedText) { EXPECT_EQ(split_url(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, SplittingUrls,
    testing::Values(SplitCase{"service", "https://www.quillora.com.br/entrar",
                              Url{"https", "www.quillora.com.br", "https://www.quillora.com.br/entrar"}},
                    SplitCase{"port_and_user_info", "https://u:p@quillora.com.br:8443/x?y#z",
                              Url{"https", "quillora.com.br", "https://u:p@quillora.com.br:8443/x?y#z"}},
                    SplitCase{"at_sign_in_password", "https://a@b@www.quillora.com.br/",
                              Url{"https", "www.quillora.com.br", "https://a@b@www.quillora.com.br/"}},
                    SplitCase{"capitals_are_lowered", "HTTPS://WWW.Quillora.COM.br/Entrar",
                              Url{"https", "www.quillora.com.br", "https://www.quillora.com.br/Entrar"}},
                    SplitCase{"only_ascii_letters_are_lowered", "HTTPS://\xC3\x81RVORE.example/",
                              Url{"https", "\xC3\x81rvore.example", "https://\xC3\x81rvore.example/"}},
                    SplitCase{"ipv6_keeps_brackets", "http://[::1]:8080/", Url{"http", "[::1]", "http://[::1]:8080/"}},
                    SplitCase{"mailto_has_no_host", "mailto:a@b.com", Url{"mailto", std::nullopt, "mailto:a@b.com"}},
                    SplitCase{"data", "data:text/html,<p>", Url{"data", std::nullopt, "data:text/html,<p>"}},
                    SplitCase{"file_with_empty_host", "file:///etc/passwd",
                              Url{"file", std::nullopt, "file:///etc/passwd"}},
                    SplitCase{"custom_scheme_host_kept_as_is", "Quillora://LocalHost/index.html",
                              Url{"quillora", "LocalHost", "quillora://LocalHost/index.html"}},
                    SplitCase{"query_right_after_host", "https://quillora.com.br?x",
                              Url{"https", "quillora.com.br", "https://quillora.com.br?x"}},
                    SplitCase{"no_scheme", "www.quillora.com.br/entrar", std::nullopt},
                    SplitCase{"empty", "", std::nullopt}, SplitCase{"leading_colon", ":foo", std::nullopt},
                    SplitCase{"scheme_with_bad_character", "ht_tp://x", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });
