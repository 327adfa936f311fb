#include <gtest/gtest.h>

#include "version_key.hpp"

using quillora::compare_offered_version;
using quillora::version_key;
using quillora::VersionKey;
using quillora::VersionOrder;

struct KeyCase {
    const char* name;
    std::string_view text;
    VersionKey key;
    VersionOrder against_program;  // offered against 1.0.0
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class VersionKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(VersionKeys, ReadAndCompareWithTheProgramVersion) {
    EXPECT_EQ(version_key(GetParam().text), GetParam().key);
    EXPECT_EQ(compare_offered_version(GetParam().text, "1.0.0"), GetParam().against_program);
}

constexpr auto newer = VersionOrder::Newer;
constexpr auto not_newer = VersionOrder::NotNewer;

INSTANTIATE_TEST_SUITE_P(
    Table, VersionKeys,
    testing::Values(
        KeyCase{"patch_above", "1.0.1", {1, 0, 1}, newer}, KeyCase{"two_pieces_above", "1.1", {1, 1}, newer},
        KeyCase{"one_piece_above", "2", {2}, newer}, KeyCase{"fourth_piece_dropped", "1.0.0.1", {1, 0, 0}, not_newer},
        KeyCase{"equal", "1.0.0", {1, 0, 0}, not_newer}, KeyCase{"shorter_equal_prefix", "1.0", {1, 0}, not_newer},
        KeyCase{"single_equal_prefix", "1", {1}, not_newer},
        KeyCase{"pre_release_suffix", "1.0.0-beta", {1, 0, 0}, not_newer},
        KeyCase{"minor_with_rc", "1.1-rc1", {1, 1, 0}, newer}, KeyCase{"empty_middle_piece", "1..2", {1, 0, 2}, newer},
        KeyCase{"letter_before", "v2.0.0", {0, 0, 0}, not_newer},
        KeyCase{"space_before", " 2.0.0", {0, 0, 0}, not_newer},
        KeyCase{"space_after_last_piece", "2.0.1 ", {2, 0, 0}, newer},
        KeyCase{"plus_before", "+2.0.0", {2, 0, 0}, newer},
        KeyCase{"plus_on_every_piece", "+1.+0.+1", {1, 0, 1}, newer},
        KeyCase{"two_pluses", "++2.0.0", {0, 0, 0}, not_newer}, KeyCase{"lone_plus", "+", {0}, not_newer},
        KeyCase{"minus_is_a_separator", "-2", {0, 2}, not_newer},
        KeyCase{"twenty_nines", "99999999999999999999.0.0", {0, 0, 0}, not_newer},
        KeyCase{"largest_64_bit", "18446744073709551615", {18446744073709551615u}, newer},
        KeyCase{"one_above_64_bits", "18446744073709551616.5", {0, 5}, not_newer},
        KeyCase{"leading_zeros", "0001.0000.0010", {1, 0, 10}, newer}, KeyCase{"empty", "", {0}, not_newer},
        KeyCase{"only_separators", ".-.", {0, 0, 0}, not_newer}, KeyCase{"hex_is_not_read", "0x2", {0}, not_newer},
        KeyCase{"arabic_indic_digits", "\u0662.0.0", {0, 0, 0}, not_newer},
        KeyCase{"fullwidth_digit", "\uFF12", {0}, not_newer},
        KeyCase{"embedded_nul", std::string_view("2\0.0", 4), {0, 0}, not_newer},
        KeyCase{"decimal_point_lookalike", "2,0,0", {0}, not_newer}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(VersionKeys, ComparePiecesAsNumbersNotText) {
    EXPECT_EQ(compare_offered_version("1.10.0", "1.9.0"), VersionOrder::Newer);
    EXPECT_EQ(compare_offered_version("1.9.0", "1.10.0"), VersionOrder::NotNewer);
}

TEST(VersionKeys, LongerKeyWinsOnlyWhenEqualSoFar) {
    EXPECT_EQ(compare_offered_version("1.0.0", "1.0"), VersionOrder::Newer);
    EXPECT_EQ(compare_offered_version("1.0", "1.0.0"), VersionOrder::NotNewer);
    EXPECT_EQ(compare_offered_version("0.9.9", "1"), VersionOrder::NotNewer);
    EXPECT_EQ(compare_offered_version("1.0.0", "1.0.0"), VersionOrder::NotNewer);
}
