#pragma once

#include <windows.h>

#include <string_view>

#include "quillora/shell/result.hpp"

namespace quillora::shell::win32 {

// "what: the system's own words (0x8007...)"
Error hresult_error(std::string_view what, HRESULT result);
// The same for GetLastError() after a failed call.
Error last_error(std::string_view what);
// A code whose words a module other than the system's holds (winhttp.dll).
Error system_error(std::string_view what, DWORD code, HMODULE module);

}  // namespace quillora::shell::win32
