#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "facilities.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

enum class StartFailureChoice { Retry, Reset, Close };

// The question a start whose runtime failed asks, on a thread of its own so
// that the main loop goes on; the answer is posted to the main thread. A reset
// is confirmed first; cancelling the confirmation asks the first question again.
void ask_start_failure(const StartFailureTexts& texts, HRESULT error, MainThreadPost post,
                       std::function<void(StartFailureChoice)> on_answer);

// "WebView2-2027-01-03-1530": the name a reset folder is kept under, from the local time.
std::wstring aside_name(const std::wstring& base, const SYSTEMTIME& when);

// Renames the runtime's data folder beside itself under aside_name, with " (2)"
// and on when that is taken; never deletes it. Returns where it went.
Result<std::filesystem::path> move_aside(const std::filesystem::path& folder, const SYSTEMTIME& when);

}  // namespace quillora::shell::win32
