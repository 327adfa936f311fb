#include "support_log.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>

#include "hresult_error.hpp"

namespace quillora::shell::win32 {
namespace {

bool ends_address(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

bool scheme_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// An address starts where a scheme of two or more characters is followed by a
// colon: "C:\..." is a path, not an address.
std::size_t scheme_length(std::string_view text, std::size_t at) {
    if (at > 0 && (scheme_character(text[at - 1]) || text[at - 1] == ':')) return 0;
    if (!std::isalpha(static_cast<unsigned char>(text[at]))) return 0;
    std::size_t end = at + 1;
    while (end < text.size() && scheme_character(text[end])) ++end;
    if (end >= text.size() || text[end] != ':' || end - at < 2) return 0;
    return end - at;
}

std::string public_part(std::string_view address, std::size_t scheme) {
    std::string_view rest = address.substr(scheme + 1);
    std::string out(address.substr(0, scheme + 1));
    if (rest.starts_with("//")) {
        out += "//";
        rest.remove_prefix(2);
        const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
        const std::size_t at = rest.substr(0, authority_end).rfind('@');
        if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    out += rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    return out;
}

std::unique_ptr<LogFile>& support_log() {
    static std::unique_ptr<LogFile> log;
    return log;
}

std::atomic<LogFile*> open_log{nullptr};

std::string stamped(std::string_view text) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    std::string line = log_time(now);
    line += ' ';
    line += text;
    return line;
}

}  // namespace

std::string without_private_address_parts(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t scheme = scheme_length(text, at);
        if (scheme == 0) {
            out += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !ends_address(text[end])) ++end;
        out += public_part(text.substr(at, end - at), scheme);
        at = end;
    }
    return out;
}

std::string log_time(const SYSTEMTIME& utc) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", unsigned{utc.wYear}, unsigned{utc.wMonth},
                  unsigned{utc.wDay}, unsigned{utc.wHour}, unsigned{utc.wMinute}, unsigned{utc.wSecond},
                  unsigned{utc.wMilliseconds});
    return text;
}

LogFile::LogFile(std::filesystem::path file, std::uintmax_t limit) : file_(std::move(file)), limit_(limit) {}

std::filesystem::path LogFile::older_file() const {
    auto older = file_;
    older += L".1";
    return older;
}

Result<void> LogFile::append(std::string_view line) {
    const std::lock_guard lock(mutex_);
    line = line.substr(0, line_limit);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExW(file_.c_str(), GetFileExInfoStandard, &attributes)) {
        const std::uintmax_t size = (std::uintmax_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
        // Another process of the program may have renamed it first: then the
        // line goes into the new file.
        if (size > 0 && size + line.size() + 1 > limit_ &&
            !MoveFileExW(file_.c_str(), older_file().c_str(), MOVEFILE_REPLACE_EXISTING) &&
            GetLastError() != ERROR_FILE_NOT_FOUND)
            return last_error("the log was not renamed");
    }
    return write(line);
}

void LogFile::append_now(std::string_view line) { (void)write(line.substr(0, line_limit)); }

Result<void> LogFile::write(std::string_view line) {
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else writes.
    // Shared for deleting, so that another process can rename it meanwhile.
    const HANDLE file =
        CreateFileW(file_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error("the log cannot be opened");
    std::string text(line);
    text += '\n';
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!wrote || written != text.size()) {
        SetLastError(error);
        return last_error("the log was not written");
    }
    return {};
}

void open_support_log(const std::filesystem::path& file) {
    // Once per process, before any other thread logs.
    auto& log = support_log();
    if (log) return;
    log = std::make_unique<LogFile>(file);
    open_log.store(log.get());
}

void write_support_line(std::string_view text) {
    LogFile* log = open_log.load();
    if (!log) return;
    if (auto written = log->append(stamped(text)); !written)
        std::fprintf(stderr, "quillora: %s\n", written.error().description.c_str());
}

void write_support_line_now(std::string_view text) {
    if (LogFile* log = open_log.load()) log->append_now(stamped(text));
}

}  // namespace quillora::shell::win32
