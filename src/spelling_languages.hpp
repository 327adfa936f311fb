#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quillora {

// The user's locale names in order of preference, as gettext reads them:
// LANGUAGE's list, then the first of LC_ALL, LC_MESSAGES and LANG that is set.
// `variable` reads one environment variable (nullptr when unset).
std::vector<std::string> locale_names(const std::function<const char*(const char*)>& variable);

// The dictionaries spelling is checked with: Brazilian Portuguese first, the
// service's language, then each language of the locale names ("en_US.UTF-8"
// gives "en_US"), once each. "C", "POSIX" and names that are no language are
// left out.
std::vector<std::string> spelling_languages(std::span<const std::string> locale_names);

}  // namespace quillora
