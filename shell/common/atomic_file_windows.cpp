#include <windows.h>

#include <array>
#include <random>
#include <string>

#include "atomic_file_system.hpp"
#include "quillora/shell/atomic_file.hpp"

namespace quillora::shell {
namespace {

// The system's own account of an error, in UTF-8.
std::string error_text(DWORD code) {
    wchar_t* wide = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text = "error " + std::to_string(code);
    if (length > 0 && wide) {
        const auto path = std::filesystem::path(std::wstring(wide, length));
        text = detail::path_text(path);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    }
    LocalFree(wide);
    return text;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// "<file>.XXXXXX" with six letters or digits, as mkstemp names them.
std::wstring temporary_name(const std::filesystem::path& file, std::mt19937& random) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::wstring name = file.wstring() + L'.';
    for (int i = 0; i < 6; ++i) name += static_cast<wchar_t>(alphabet[pick(random)]);
    return name;
}

bool write_all(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

// In the old file's place, keeping what the system keeps of it (its
// permissions); where there is none yet, a plain rename.
bool put_in_place(const std::wstring& temporary, const std::filesystem::path& file) {
    // A folder is never replaced: Windows refuses, and wine's rename would not.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (ReplaceFileW(file.c_str(), temporary.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
        return true;
    // Whatever stopped the replacement left the old file as it was.
    return MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view text) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return Error{"cannot create " + detail::path_text(file.parent_path()) + ": " + ec.message()};

    std::random_device seed;
    std::mt19937 random(seed());
    std::wstring temporary;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporary_name(file, random);
        made = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    Handle handle(made);
    if (!handle.valid())
        return Error{"cannot create a file beside " + detail::path_text(file) + ": " + error_text(GetLastError())};

    const bool complete = write_all(handle.get(), text) && FlushFileBuffers(handle.get());
    DWORD error = complete ? ERROR_SUCCESS : GetLastError();
    if (!handle.close() && complete) error = GetLastError();
    if (error == ERROR_SUCCESS && !put_in_place(temporary, file)) error = GetLastError();
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporary.c_str());
        return Error{"cannot write " + detail::path_text(file) + ": " + error_text(error)};
    }
    return {};
}

NewFile create_new_file(const std::filesystem::path& file) {
    Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) return NewFile::Made;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::AlreadyThere : NewFile::Failed;
}

// A plain file: a link or a folder of that name was put there by someone else.
bool detail::looks_like_own_temporary(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    const auto status = entry.symlink_status(error);
    return !error && status.type() == std::filesystem::file_type::regular;
}

}  // namespace quillora::shell
