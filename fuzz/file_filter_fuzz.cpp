// A page's file field hands its accept attribute to file_field_filter. Any
// text: every pattern is "*." and an extension of plain characters, each
// letter as a class of its two cases, so nothing a page writes becomes a
// wider glob; every MIME type is type/subtype of token characters; nothing
// is given twice.
// Input: the engine's MIME types (one a line) up to the first NUL, then accept.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "quillora/shell/file_filter.hpp"

using quillora::fuzz::require;

namespace {

bool plain(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '+' || c == '.'; }

bool letter_class(std::string_view text) {
    return text.size() == 4 && text[0] == '[' && text[3] == ']' && text[1] >= 'A' && text[1] <= 'Z' &&
           text[2] == text[1] - 'A' + 'a';
}

bool safe_pattern(std::string_view pattern) {
    if (pattern.size() < 3 || pattern.substr(0, 2) != "*.") return false;
    for (std::size_t i = 2; i < pattern.size();) {
        if (plain(pattern[i])) {
            ++i;
        } else if (letter_class(pattern.substr(i, 4))) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

bool token(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

bool safe_type(std::string_view type) {
    const auto slash = type.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return false;
    const auto main = type.substr(0, slash), sub = type.substr(slash + 1);
    return std::all_of(main.begin(), main.end(), token) && (sub == "*" || std::all_of(sub.begin(), sub.end(), token));
}

template <typename T>
bool distinct(std::vector<T> list) {
    std::sort(list.begin(), list.end());
    return std::adjacent_find(list.begin(), list.end()) == list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const auto engine_text = input.substr(0, nul);
    const auto accept = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    std::vector<std::string> engine;
    for (std::size_t start = 0; start <= engine_text.size();) {
        const auto end = std::min(engine_text.find('\n', start), engine_text.size());
        engine.emplace_back(engine_text.substr(start, end - start));
        start = end + 1;
    }

    const auto filter = quillora::shell::file_field_filter(accept, engine);
    for (const auto& pattern : filter.patterns) require(safe_pattern(pattern), "a pattern is an extension's alone");
    for (const auto& type : filter.mime_types) require(safe_type(type), "a MIME type is type/subtype");
    require(distinct(filter.patterns) && distinct(filter.mime_types), "nothing is given twice");
    return 0;
}
