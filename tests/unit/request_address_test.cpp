// What the shell reads of an address an engine reports: the path, a command's
// name, the origin.

#include "quillora/shell/request_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quillora::shell;

namespace {

template <class Case>
struct Named {
    static std::string name(const testing::TestParamInfo<Case>& info) { return info.param.name; }
};

struct PathCase {
    const char* name;
    const char* url;
    const char* path;
};

class ReadingRequestPaths : public testing::TestWithParam<PathCase>, public Named<PathCase> {};

TEST_P(ReadingRequestPaths, GiveThePathAlone) { EXPECT_EQ(url_path(GetParam().url), GetParam().path); }

INSTANTIATE_TEST_SUITE_P(Table, ReadingRequestPaths,
                         testing::Values(PathCase{"page", "quillora://localhost/index.html", "/index.html"},
                                         PathCase{"query_and_fragment", "quillora://localhost/a/b?x=1#y", "/a/b"},
                                         PathCase{"no_path", "quillora://localhost", "/"},
                                         PathCase{"query_only", "quillora://localhost?x=/y", "/"},
                                         PathCase{"no_authority", "about:blank", "blank"},
                                         PathCase{"no_scheme", "index.html", "/"}),
                         ReadingRequestPaths::name);

struct DecodeCase {
    const char* name;
    std::string text;
    std::string decoded;
};

class DecodingCommands : public testing::TestWithParam<DecodeCase>, public Named<DecodeCase> {};

TEST_P(DecodingCommands, DecodeOnlyWhatIsWellFormed) {
    EXPECT_EQ(percent_decoded(GetParam().text), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodingCommands,
    testing::Values(DecodeCase{"plain", "imprimir", "imprimir"}, DecodeCase{"utf8", "a%C3%A7%C3%A3o", "ação"},
                    DecodeCase{"space", "a%20b", "a b"}, DecodeCase{"nul_is_kept_as_sent", "a%00b", "a%00b"},
                    DecodeCase{"raw_nul_is_kept_as_sent", std::string("a\0%41", 5), std::string("a\0%41", 5)},
                    DecodeCase{"bad_hex_is_kept", "a%zzb", "a%zzb"}, DecodeCase{"cut_escape_is_kept", "ab%4", "ab%4"},
                    DecodeCase{"not_utf8_is_kept", "%FF%FE", "%FF%FE"}),
    DecodingCommands::name);

struct OriginCase {
    const char* name;
    const char* url;
    std::optional<SiteOrigin> origin;
};

class ReadingSiteOrigins : public testing::TestWithParam<OriginCase>, public Named<OriginCase> {};

TEST_P(ReadingSiteOrigins, GiveSchemeHostAndPort) { EXPECT_EQ(site_origin_of(GetParam().url), GetParam().origin); }

INSTANTIATE_TEST_SUITE_P(Table, ReadingSiteOrigins,
                         testing::Values(OriginCase{"service", "https://www.quillora.com.br/entrar",
                                                    SiteOrigin{"https", "www.quillora.com.br", 0}},
                                         OriginCase{"own_port_is_none", "https://www.quillora.com.br:443/",
                                                    SiteOrigin{"https", "www.quillora.com.br", 0}},
                                         OriginCase{"other_port", "https://www.quillora.com.br:8443/x",
                                                    SiteOrigin{"https", "www.quillora.com.br", 8443}},
                                         OriginCase{"user_info_is_not_the_host", "https://a:1@www.quillora.com.br:2/",
                                                    SiteOrigin{"https", "www.quillora.com.br", 2}},
                                         OriginCase{"builtin_page", "quillora://localhost/index.html",
                                                    SiteOrigin{"quillora", "localhost", 0}},
                                         OriginCase{"port_out_of_range", "https://www.quillora.com.br:70000/",
                                                    std::nullopt},
                                         OriginCase{"no_host", "about:blank", std::nullopt}),
                         ReadingSiteOrigins::name);

TEST(OriginText, WritesThePortOnlyWhenItIsNotTheSchemesOwn) {
    EXPECT_EQ(origin_text({"https", "www.quillora.com.br", 0}), "https://www.quillora.com.br");
    EXPECT_EQ(origin_text({"https", "www.quillora.com.br", 8443}), "https://www.quillora.com.br:8443");
    EXPECT_EQ(origin_text({"quillora", "localhost", 0}), "quillora://localhost");
}

}  // namespace
