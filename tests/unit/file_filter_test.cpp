#include <gtest/gtest.h>

#include "quillora/shell/file_filter.hpp"

using namespace quillora::shell;

namespace {

struct FilterCase {
    const char* name;
    const char* accept;
    std::vector<std::string> engine;
    FileFilter expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FileFieldFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFieldFilters, TakeWhatTheFieldAccepts) {
    EXPECT_EQ(file_field_filter(GetParam().accept, GetParam().engine), GetParam().expected);
}

const std::string pdf = "*.[Pp][Dd][Ff]";

INSTANTIATE_TEST_SUITE_P(
    Accept, FileFieldFilters,
    testing::Values(
        // What the engine passes for accept=".pdf,image/png": the type, never the extension.
        FilterCase{"extension_and_type", ".pdf,image/png", {"image/png"}, {{"image/png"}, {pdf}}},
        FilterCase{"extension_alone", ".pdf", {}, {{}, {pdf}}},
        FilterCase{
            "spaces_case_and_repeats", "  .PDF , Image/PNG,.pdf,image/png ", {"image/png"}, {{"image/png"}, {pdf}}},
        FilterCase{"wildcard_types", "image/*,audio/*", {"image/*", "audio/*"}, {{"image/*", "audio/*"}, {}}},
        FilterCase{"double_extension", ".tar.gz", {}, {{}, {"*.[Tt][Aa][Rr].[Gg][Zz]"}}},
        FilterCase{"no_accept", "", {}, {}}, FilterCase{"nothing_usable", ",, ;,.,/x,x/,.p*f,.[a],. pdf", {}, {}},
        // The page's word disagrees with the engine's (a field opened some other way):
        // the engine's holds.
        FilterCase{"stale_report", ".pdf", {"image/png"}, {{"image/png"}, {}}},
        FilterCase{"no_report", "", {"image/png", "IMAGE/JPEG", "bad type"}, {{"image/png", "image/jpeg"}, {}}}),
    [](const testing::TestParamInfo<FilterCase>& param_info) { return std::string(param_info.param.name); });

TEST(ExtensionPattern, MatchesEveryCaseAndRefusesGlobCharacters) {
    EXPECT_EQ(extension_pattern(".Xls2"), "*.[Xx][Ll][Ss]2");
    EXPECT_EQ(extension_pattern(".c++"), "*.[Cc]++");
    for (const char* odd : {"", ".", "pdf", ".p?f", ".p*", ".[pdf]", ".p\\f", ".p f", ".pdf/"})
        EXPECT_EQ(extension_pattern(odd), "") << odd;
}

}  // namespace
