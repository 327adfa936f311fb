#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "spelling_languages.hpp"

using quillora::locale_names;
using quillora::spelling_languages;

struct LanguagesCase {
    const char* name;
    std::vector<std::string> locale_names;
    std::vector<std::string> expected;
};

void PrintTo(const LanguagesCase& c, std::ostream* os) { *os << c.name; }

class ChoosingSpellingLanguages : public testing::TestWithParam<LanguagesCase> {};

TEST_P(ChoosingSpellingLanguages, PutsBrazilianPortugueseFirstThenTheLocale) {
    EXPECT_EQ(spelling_languages(GetParam().locale_names), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoosingSpellingLanguages,
    testing::Values(LanguagesCase{"no_locale", {}, {"pt_BR"}},
                    LanguagesCase{"english_with_a_codeset", {"en_US.UTF-8"}, {"pt_BR", "en_US"}},
                    LanguagesCase{"brazilian_locale_is_not_repeated", {"pt_BR.UTF-8", "pt_BR"}, {"pt_BR"}},
                    LanguagesCase{"portugal_is_another_language", {"pt_PT@euro"}, {"pt_BR", "pt_PT"}},
                    LanguagesCase{"c_and_posix_are_no_language", {"C", "POSIX", "C.UTF-8"}, {"pt_BR"}},
                    LanguagesCase{"a_language_list_keeps_its_order",
                                  {"de_DE", "fr", "en_GB.UTF-8", "de_DE.UTF-8"},
                                  {"pt_BR", "de_DE", "fr", "en_GB"}},
                    LanguagesCase{"three_letter_language", {"ast_ES.UTF-8"}, {"pt_BR", "ast_ES"}},
                    LanguagesCase{"a_numeric_region", {"es_419"}, {"pt_BR", "es_419"}},
                    LanguagesCase{"names_that_are_no_language_are_left_out",
                                  {"", "../../etc/passwd", "en US", "e", "english", "en_", "en_U", "x;y", "en_US/../x"},
                                  {"pt_BR"}}));

TEST(ReadingLocaleNames, TakesTheLanguageListThenTheFirstLocaleSet) {
    const std::map<std::string, std::string> environment{
        {"LANGUAGE", "fr_FR::de"}, {"LC_ALL", ""}, {"LC_MESSAGES", "es_ES.UTF-8"}, {"LANG", "en_US.UTF-8"}};
    const auto variable = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(locale_names(variable), (std::vector<std::string>{"fr_FR", "de", "es_ES.UTF-8"}));
}

TEST(ReadingLocaleNames, GivesLangWhenNothingElseIsSet) {
    const auto variable = [](const char* name) -> const char* {
        return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr;
    };
    EXPECT_EQ(locale_names(variable), (std::vector<std::string>{"en_US.UTF-8"}));
    EXPECT_EQ(spelling_languages(locale_names(variable)), (std::vector<std::string>{"pt_BR", "en_US"}));
}
