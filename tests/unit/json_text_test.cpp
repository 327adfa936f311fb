#include <gtest/gtest.h>

#include <string>

#include "quillora/shell/application.hpp"
#include "quillora/shell/json_text.hpp"

using quillora::shell::json_string;

namespace {

struct JsonStringCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const JsonStringCase& c, std::ostream* os) { *os << c.name; }

class WritingJsonStrings : public testing::TestWithParam<JsonStringCase> {};

TEST_P(WritingJsonStrings, GivesOneStringLiteral) { EXPECT_EQ(json_string(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, WritingJsonStrings,
                         testing::Values(JsonStringCase{"plain", "comando imprimir", "\"comando imprimir\""},
                                         JsonStringCase{"utf8_kept_as_is", "inválidos", "\"inválidos\""},
                                         JsonStringCase{"quote_and_backslash", "a\"b\\c", R"("a\"b\\c")"},
                                         JsonStringCase{"line_break_escaped", "a\nb", R"("a\nb")"},
                                         JsonStringCase{"nul_escaped", std::string("a\0b", 3), R"("a\u0000b")"},
                                         JsonStringCase{"broken_utf8_replaced", "a\xC3(b", "\"a\xEF\xBF\xBD(b\""},
                                         JsonStringCase{"empty", "", "\"\""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BridgeReplies, ARefusalCarriesItsTextAsAJsonString) {
    const auto reply = quillora::shell::BridgeReply::refusal("comando x \"y\"");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"("comando x \"y\"")");
}

}  // namespace
