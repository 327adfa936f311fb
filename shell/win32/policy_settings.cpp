#include "policy_settings.hpp"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr wchar_t policy_key[] = L"Software\\Policies\\Quillora\\Desktop";

std::optional<std::uint32_t> read_dword(HKEY root, const std::wstring& name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(root, policy_key, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

PolicySetting read_policy_setting(std::string_view name) {
    const auto wide = utf16_from_utf8(name);
    if (!wide) return {};
    return {read_dword(HKEY_LOCAL_MACHINE, *wide), read_dword(HKEY_CURRENT_USER, *wide)};
}

}  // namespace quillora::shell::win32
