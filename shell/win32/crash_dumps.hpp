#pragma once

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace quillora::shell::win32 {

inline constexpr std::size_t dumps_kept = 5;

// quillora-20270103T154042.123Z-1234.dmp: sorts by time, and two processes
// that crash at once do not share one.
std::wstring dump_file_name(const SYSTEMTIME& utc, DWORD process);

// Removes the oldest of the folder's dumps beyond `count`, by their time of writing.
void keep_newest_dumps(const std::filesystem::path& folder, std::size_t count);

// From now on, a crash of any thread of this process writes a small minidump
// into the folder, names it in the log and ends the process.
void write_dumps_on_crash(const std::filesystem::path& folder);

}  // namespace quillora::shell::win32
