#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "quillora/shell/result.hpp"

namespace quillora::shell::win32 {

// Every address in a line written for support loses what may be private: the
// query, the fragment and a user name or password before the host.
std::string without_private_address_parts(std::string_view text);

// The log's time of an event: ISO 8601 in UTC, to the millisecond.
std::string log_time(const SYSTEMTIME& utc);

// A text file of one line per event that, once the next line would take it past
// its limit, is renamed to `<name>.1` (replacing the one before) and begun anew.
// Safe across threads, and across processes of the same program: each line goes
// in with one append.
class LogFile {
public:
    static constexpr std::uintmax_t default_limit = 1024 * 1024;
    // A single event never fills the file on its own.
    static constexpr std::size_t line_limit = 16 * 1024;

    explicit LogFile(std::filesystem::path file, std::uintmax_t limit = default_limit);

    Result<void> append(std::string_view line);
    // Without the lock or a rename, for a process that is about to end.
    void append_now(std::string_view line);

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path older_file() const;

private:
    Result<void> write(std::string_view line);

    std::filesystem::path file_;
    std::uintmax_t limit_;
    std::mutex mutex_;
};

// The program's own log for the run: its failure lines go there, each with its
// time, besides standard error. Until it is opened they go to standard error alone.
void open_support_log(const std::filesystem::path& file);
void write_support_line(std::string_view text);
// For the crash filter: no lock is waited for.
void write_support_line_now(std::string_view text);

}  // namespace quillora::shell::win32
