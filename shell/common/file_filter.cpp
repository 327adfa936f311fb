#include "quillora/shell/file_filter.hpp"

#include <algorithm>

#include "quillora/shell/ascii.hpp"

namespace quillora::shell {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// type/subtype or type/*, already lower-cased.
bool is_mime_type(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
    const auto type = text.substr(0, slash), subtype = text.substr(slash + 1);
    if (!std::all_of(type.begin(), type.end(), token_char)) return false;
    return subtype == "*" || std::all_of(subtype.begin(), subtype.end(), token_char);
}

template <typename T>
void add_once(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

std::string extension_pattern(std::string_view extension) {
    if (extension.size() < 2 || extension.front() != '.') return {};
    std::string pattern = "*.";
    for (const char c : extension.substr(1)) {
        if (c >= 'a' && c <= 'z') {
            pattern += '[';
            pattern += static_cast<char>(c - 'a' + 'A');
            pattern += c;
            pattern += ']';
        } else if (c >= 'A' && c <= 'Z') {
            pattern += '[';
            pattern += c;
            pattern += static_cast<char>(c - 'A' + 'a');
            pattern += ']';
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '+' || c == '.') {
            pattern += c;
        } else {
            return {};  // a glob's own characters, spaces, anything else: not an extension
        }
    }
    return pattern;
}

FileFilter file_field_filter(std::string_view accept, const std::vector<std::string>& engine_mime_types) {
    FileFilter engine;
    for (const auto& type : engine_mime_types) {
        auto lowered = ascii_lowered(trimmed(type));
        if (is_mime_type(lowered)) add_once(engine.mime_types, std::move(lowered));
    }

    FileFilter page;
    while (!accept.empty()) {
        const auto comma = accept.find(',');
        const auto token = trimmed(accept.substr(0, comma));
        accept = comma == std::string_view::npos ? std::string_view{} : accept.substr(comma + 1);
        if (token.empty()) continue;
        if (token.front() == '.') {
            if (auto pattern = extension_pattern(token); !pattern.empty()) add_once(page.patterns, std::move(pattern));
        } else if (auto lowered = ascii_lowered(token); is_mime_type(lowered)) {
            add_once(page.mime_types, std::move(lowered));
        }
    }
    const bool agrees = std::all_of(engine.mime_types.begin(), engine.mime_types.end(), [&](const std::string& type) {
        return std::find(page.mime_types.begin(), page.mime_types.end(), type) != page.mime_types.end();
    });
    return agrees && !page.empty() ? page : engine;
}

}  // namespace quillora::shell
