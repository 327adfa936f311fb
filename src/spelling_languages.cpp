#include "spelling_languages.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace quillora {
namespace {

constexpr std::string_view service_language = "pt_BR";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "ll" or "ll_CC" from a locale name "ll[_CC][.codeset][@modifier]"; none for
// anything else, so nothing but a language's name reaches the spell checker.
std::optional<std::string> language_of(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    const auto separator = name.find('_');
    const std::string_view language = name.substr(0, separator);
    if (language.size() < 2 || language.size() > 3 || !std::ranges::all_of(language, is_ascii_letter))
        return std::nullopt;
    if (separator == std::string_view::npos) return std::string(language);
    const std::string_view territory = name.substr(separator + 1);
    if (territory.size() < 2 || territory.size() > 3 ||
        !std::ranges::all_of(territory, [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); }))
        return std::nullopt;
    return std::string(name);
}

void split_into(std::string_view list, char separator, std::vector<std::string>& out) {
    while (!list.empty()) {
        const auto end = list.find(separator);
        if (const auto part = list.substr(0, end); !part.empty()) out.emplace_back(part);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
}

}  // namespace

std::vector<std::string> locale_names(const std::function<const char*(const char*)>& variable) {
    std::vector<std::string> names;
    if (const char* language = variable("LANGUAGE")) split_into(language, ':', names);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = variable(name); value && *value) {
            names.emplace_back(value);
            break;
        }
    return names;
}

std::vector<std::string> spelling_languages(std::span<const std::string> locale_names) {
    std::vector<std::string> languages{std::string(service_language)};
    for (const auto& name : locale_names) {
        auto language = language_of(name);
        if (language && std::ranges::find(languages, *language) == languages.end())
            languages.push_back(std::move(*language));
    }
    return languages;
}

}  // namespace quillora
