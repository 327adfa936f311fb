#pragma once

// Every Win32 call takes UTF-16; the program's own text is UTF-8. These are
// the only crossings, and they refuse what is not well formed rather than
// guess: a narrow path would otherwise go through the ANSI code page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::shell::win32 {

std::optional<std::wstring> utf16_from_utf8(std::string_view text);
std::optional<std::string> utf8_from_utf16(std::wstring_view text);

// For text that came from the system or the runtime and must reach the
// program whatever it holds: an unpaired surrogate becomes U+FFFD.
std::string utf8_lenient(std::wstring_view text);
// For the program's own text on its way out: bad bytes become U+FFFD.
std::wstring utf16_lenient(std::string_view text);

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace quillora::shell::win32
