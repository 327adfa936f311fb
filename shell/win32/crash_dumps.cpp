#include "crash_dumps.hpp"

#include <dbghelp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <system_error>
#include <vector>

#include "support_log.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

// Stacks, threads and modules: enough to see where it crashed, without the
// heap, which holds the pages' data.
constexpr auto dump_type =
    static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);

// Kept ready, so that a crash need not ask the system for the folder.
wchar_t dump_folder[MAX_PATH];
std::atomic_flag crashing = ATOMIC_FLAG_INIT;

struct DumpRequest {
    HANDLE file;
    DWORD thread;
    EXCEPTION_POINTERS* exception;
    BOOL written;
};

DWORD WINAPI write_dump(void* argument) {
    auto* request = static_cast<DumpRequest*>(argument);
    MINIDUMP_EXCEPTION_INFORMATION exception{request->thread, request->exception, FALSE};
    request->written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), request->file, dump_type,
                                         &exception, nullptr, nullptr);
    return 0;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    // A second thread that crashes meanwhile waits for the first to end the process.
    if (crashing.test_and_set()) {
        Sleep(INFINITE);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    SYSTEMTIME now;
    GetSystemTime(&now);
    wchar_t path[MAX_PATH + 64];
    std::swprintf(path, std::size(path), L"%ls\\%ls", dump_folder,
                  dump_file_name(now, GetCurrentProcessId()).c_str());
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    char line[MAX_PATH * 3 + 128];
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::snprintf(line, sizeof line, "crash: exception 0x%08lX; no dump (error %lu)", code, GetLastError());
    } else {
        // From a thread of its own: the crashed one's stack may be the reason.
        DumpRequest request{file, GetCurrentThreadId(), exception, FALSE};
        if (const HANDLE writer = CreateThread(nullptr, 0, write_dump, &request, 0, nullptr)) {
            WaitForSingleObject(writer, INFINITE);
            CloseHandle(writer);
        } else {
            write_dump(&request);
        }
        CloseHandle(file);
        const std::string name = utf8_lenient(path);
        if (request.written)
            std::snprintf(line, sizeof line, "crash: exception 0x%08lX; dump %s", code, name.c_str());
        else
            std::snprintf(line, sizeof line, "crash: exception 0x%08lX; the dump %s was not written", code,
                          name.c_str());
    }
    write_support_line_now(line);
    std::fprintf(stderr, "quillora: %s\n", line);
    keep_newest_dumps(dump_folder, dumps_kept);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::wstring dump_file_name(const SYSTEMTIME& utc, DWORD process) {
    wchar_t name[64];
    std::swprintf(name, std::size(name), L"quillora-%04u%02u%02uT%02u%02u%02u.%03uZ-%lu.dmp", unsigned{utc.wYear},
                  unsigned{utc.wMonth}, unsigned{utc.wDay}, unsigned{utc.wHour}, unsigned{utc.wMinute},
                  unsigned{utc.wSecond}, unsigned{utc.wMilliseconds}, process);
    return name;
}

void keep_newest_dumps(const std::filesystem::path& folder, std::size_t count) {
    struct Dump {
        std::filesystem::file_time_type written;
        std::filesystem::path path;
    };
    std::vector<Dump> dumps;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != L".dmp" || !it->is_regular_file(error)) continue;
        dumps.push_back({it->last_write_time(error), it->path()});
    }
    if (dumps.size() <= count) return;
    // Newest first; the name, which holds the time, settles a tie.
    std::sort(dumps.begin(), dumps.end(), [](const Dump& a, const Dump& b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    for (auto it = dumps.begin() + static_cast<std::ptrdiff_t>(count); it != dumps.end(); ++it)
        std::filesystem::remove(it->path, error);
}

void write_dumps_on_crash(const std::filesystem::path& folder) {
    const std::wstring& text = folder.native();
    if (text.size() >= std::size(dump_folder)) return;
    std::copy(text.begin(), text.end(), dump_folder);
    dump_folder[text.size()] = L'\0';
    SetUnhandledExceptionFilter(on_crash);
}

}  // namespace quillora::shell::win32
