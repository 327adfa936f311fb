#include <gtest/gtest.h>

#include "quillora/shell/text_shortening.hpp"

using quillora::shell::shorten_in_middle;

struct ShorteningCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::string expected;
};

void PrintTo(const ShorteningCase& c, std::ostream* os) { *os << c.name; }

class ShorteningInTheMiddle : public testing::TestWithParam<ShorteningCase> {};

TEST_P(ShorteningInTheMiddle, KeepsBothEndsWithinTheWidth) {
    EXPECT_EQ(shorten_in_middle(GetParam().text, GetParam().width), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShorteningInTheMiddle,
    testing::Values(
        ShorteningCase{"short_text_stays", "https://a.br/x", 40, "https://a.br/x"},
        ShorteningCase{"exactly_the_width_stays", "abcdefghij", 10, "abcdefghij"},
        ShorteningCase{"one_over_loses_two_for_the_ellipsis", "abcdefghijk", 10, "abcde\xE2\x80\xA6hijk"},
        ShorteningCase{"even_room_splits_evenly", "abcdefghijklmnop", 9, "abcd\xE2\x80\xA6mnop"},
        ShorteningCase{"odd_room_favours_the_beginning", "abcdefghijklmnop", 8, "abcd\xE2\x80\xA6nop"},
        ShorteningCase{"a_long_address_keeps_site_and_file",
                       "https://www.quillora.com.br/relatorios/2026/dezembro/muito/longo/relatorio-final.pdf", 40,
                       "https://www.quillora\xE2\x80\xA6relatorio-final.pdf"},
        ShorteningCase{"width_one_is_the_ellipsis", "abc", 1, "\xE2\x80\xA6"},
        ShorteningCase{"width_zero_is_empty", "abc", 0, ""},
        ShorteningCase{"empty_text", "", 5, ""},
        // "ação" counts four characters, not six bytes.
        ShorteningCase{"accented_letters_count_once", "a\xC3\xA7\xC3\xA3o", 4, "a\xC3\xA7\xC3\xA3o"},
        ShorteningCase{"never_splits_a_two_byte_letter", "\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7", 4,
                       "\xC3\xA7\xC3\xA7\xE2\x80\xA6\xC3\xA7"},
        ShorteningCase{"never_splits_a_four_byte_character",
                       "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\x98\x83", 3,
                       "\xF0\x9F\x98\x80\xE2\x80\xA6\xF0\x9F\x98\x83"},
        // "e" with a combining acute accent stays one character, whole.
        ShorteningCase{"an_accent_stays_with_its_letter", "ae\xCC\x81" "bcde\xCC\x81" "f", 5,
                       "ae\xCC\x81\xE2\x80\xA6" "e\xCC\x81" "f"},
        ShorteningCase{"stray_bytes_count_one_each", "\xFF\xFE" "abcdef\x80", 5, "\xFF\xFE\xE2\x80\xA6" "f\x80"},
        ShorteningCase{"a_cut_sequence_at_the_end_is_kept_as_bytes", "abcdef\xE2\x80", 5,
                       "ab\xE2\x80\xA6\xE2\x80"}));
