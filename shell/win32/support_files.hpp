#pragma once

#include <string_view>

namespace quillora::shell::win32 {

// What a support person asks for, in %LOCALAPPDATA%\<application id>\logs: the
// program's log, begun with what it runs on, and a minidump of each crash.
// Called first thing in the process; a folder that cannot be had leaves the
// program to standard error alone.
void start_support_files(std::string_view application_id, std::string_view version);

}  // namespace quillora::shell::win32
