#include "text_encoding.hpp"

#include <windows.h>

#include <climits>

namespace quillora::shell::win32 {
namespace {

std::optional<std::wstring> widen(std::string_view text, DWORD flags) {
    if (text.empty()) return std::wstring();
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, text.data(), length, out.data(), needed) != needed) return std::nullopt;
    return out;
}

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
    if (text.empty()) return std::string();
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, flags, text.data(), length, out.data(), needed, nullptr, nullptr) != needed)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::wstring> utf16_from_utf8(std::string_view text) { return widen(text, MB_ERR_INVALID_CHARS); }

std::optional<std::string> utf8_from_utf16(std::wstring_view text) { return narrow(text, WC_ERR_INVALID_CHARS); }

std::string utf8_lenient(std::wstring_view text) { return narrow(text, 0).value_or(std::string()); }

std::wstring utf16_lenient(std::string_view text) { return widen(text, 0).value_or(std::wstring()); }

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(utf16_lenient(text)); }

std::string utf8_of(const std::filesystem::path& path) { return utf8_lenient(path.native()); }

}  // namespace quillora::shell::win32
