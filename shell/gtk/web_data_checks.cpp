#include "web_data_checks.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace quillora::shell::gtk {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// One page of the engine's writes: enough for a full disk to refuse it.
Result<void> probe_writable(const std::filesystem::path& folder) {
    std::string probe_path = folder.string();
    // An unnamed file leaves nothing behind whenever the program is killed.
    int fd = ::open(probe_path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    bool named = false;
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        probe_path = (folder / ".probe.XXXXXX").string();
        fd = mkstemp(probe_path.data());
        named = true;
    }
    if (fd < 0) return Error{"cannot write in " + folder.string() + ": " + errno_text(errno)};
    std::array<char, 4096> page{};
    ssize_t n = 0;
    do n = ::write(fd, page.data(), page.size());
    while (n < 0 && errno == EINTR);
    const int error = n == static_cast<ssize_t>(page.size()) ? 0 : (n < 0 ? errno : ENOSPC);
    ::close(fd);
    if (named) ::unlink(probe_path.c_str());
    if (error) return Error{"cannot write in " + folder.string() + ": " + errno_text(error)};
    return {};
}

}  // namespace

Result<void> prepare_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return Error{"cannot create " + folder.parent_path().string() + ": " + ec.message()};
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{"cannot create " + folder.string() + ": " + errno_text(errno)};

    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return Error{"cannot look at " + folder.string() + ": " + errno_text(errno)};
    if (!S_ISDIR(status.st_mode)) return Error{folder.string() + " is not a folder"};
    if (status.st_uid != ::geteuid()) return Error{folder.string() + " belongs to another user"};
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return Error{"cannot make " + folder.string() + " private: " + errno_text(errno)};
    return probe_writable(folder);
}

DatabaseCheck check_database(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return ec ? DatabaseCheck::unreadable : DatabaseCheck::sound;
    sqlite3* db = nullptr;
    // Never creates the file; read-write, so that a journal left by a killed writer is rolled back.
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabaseCheck verdict = DatabaseCheck::unreadable;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 200);
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                verdict = text && std::strcmp(text, "ok") == 0 ? DatabaseCheck::sound : DatabaseCheck::damaged;
            }
        }
        sqlite3_finalize(statement);
    }
    const int primary = rc & 0xff;
    if (verdict == DatabaseCheck::unreadable && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB))
        verdict = DatabaseCheck::damaged;
    sqlite3_close(db);
    return verdict;
}

Result<void> set_aside(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".damaged";
    if (::rename(file.c_str(), aside.c_str()) != 0)
        return Error{"cannot move " + file.string() + " aside: " + errno_text(errno)};
    // Its journal belongs to the damaged file, not to the one the engine makes next.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path companion = file;
        companion += suffix;
        std::filesystem::path companion_aside = aside;
        companion_aside += suffix;
        (void)::rename(companion.c_str(), companion_aside.c_str());
    }
    return {};
}

std::optional<double> parse_zoom_level(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (text.empty() || text.size() > 16) return std::nullopt;
    double level = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(level)) return std::nullopt;
    if (level < 0.25 || level > 5.0) return std::nullopt;
    return level;
}

std::string serialise_zoom_level(double level) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), level);
    if (error != std::errc{}) return "1\n";
    return std::string(text.data(), end) + "\n";
}

std::optional<double> read_zoom_level(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<char, 64> text{};
    in.read(text.data(), text.size());
    return parse_zoom_level(std::string_view(text.data(), static_cast<std::size_t>(in.gcount())));
}

}  // namespace quillora::shell::gtk
