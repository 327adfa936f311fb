#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "atomic_file_system.hpp"
#include "quillora/shell/atomic_file.hpp"

namespace quillora::shell {

Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view text) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return Error{"cannot create " + detail::path_text(file.parent_path()) + ": " + ec.message()};

    std::string temporary = file.string() + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return Error{"cannot create a file beside " + detail::path_text(file) + ": " + std::strerror(errno)};

    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == text.size() && ::fsync(fd) == 0;
    const int saved_errno = errno;
    ::close(fd);
    if (!complete || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = complete ? errno : saved_errno;
        ::unlink(temporary.c_str());
        return Error{"cannot write " + detail::path_text(file) + ": " + std::strerror(error)};
    }
    return {};
}

NewFile create_new_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return NewFile::Made;
    }
    return errno == EEXIST ? NewFile::AlreadyThere : NewFile::Failed;
}

// mkstemp makes its files the owner's alone; one readable by others is not ours.
bool detail::looks_like_own_temporary(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    const auto status = entry.symlink_status(error);
    using std::filesystem::perms;
    return !error && status.type() == std::filesystem::file_type::regular &&
           (status.permissions() & perms::all) == (perms::owner_read | perms::owner_write);
}

}  // namespace quillora::shell
