#include "crash_dumps.hpp"

#include <dbghelp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <string>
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
std::atomic<DWORD> crashing_thread{0};
std::atomic<DWORD> dump_writer{0};

struct DumpRequest {
    HANDLE file;
    DWORD thread;
    EXCEPTION_POINTERS* exception;
    BOOL written;
};

DWORD WINAPI write_dump(void* argument) {
    auto* request = static_cast<DumpRequest*>(argument);
    dump_writer = GetCurrentThreadId();
    MINIDUMP_EXCEPTION_INFORMATION exception{request->thread, request->exception, FALSE};
    request->written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), request->file, dump_type,
                                         request->exception ? &exception : nullptr, nullptr, nullptr);
    return 0;
}

// Writes the dump and names it in the log; `what` says how the process dies.
void write_crash_report(EXCEPTION_POINTERS* exception, const char* what) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    wchar_t path[MAX_PATH + 64];
    std::swprintf(path, std::size(path), L"%ls\\%ls", dump_folder, dump_file_name(now, GetCurrentProcessId()).c_str());
    char line[MAX_PATH * 3 + 512];
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::snprintf(line, sizeof line, "crash: %s; no dump (error %lu)", what, GetLastError());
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
            std::snprintf(line, sizeof line, "crash: %s; dump %s", what, name.c_str());
        else
            std::snprintf(line, sizeof line, "crash: %s; the dump %s was not written", what, name.c_str());
    }
    write_support_line_now(line);
    std::fprintf(stderr, "quillora: %s\n", line);
    keep_newest_dumps(dump_folder, dumps_kept);
}

// A second thread that crashes meanwhile waits for the first to end the
// process; a fault while reporting ends it at once.
bool first_to_crash() {
    const DWORD self = GetCurrentThreadId();
    DWORD first = 0;
    if (crashing_thread.compare_exchange_strong(first, self)) return true;
    if (first != self && dump_writer != self) Sleep(INFINITE);
    return false;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    if (!first_to_crash()) return EXCEPTION_EXECUTE_HANDLER;
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    char what[32];
    std::snprintf(what, sizeof what, "exception 0x%08lX", code);
    write_crash_report(exception, what);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A C++ exception nothing caught (or one thrown through noexcept) ends the
// process by std::terminate, not by a fault the filter sees. It ends as abort
// would, without the runtime's message box.
[[noreturn]] void on_terminate() {
    if (first_to_crash()) {
        std::string what = "uncaught C++ exception";
        if (const auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                what += ": " + without_private_address_parts(std::string_view(error.what()).substr(0, 200));
            } catch (...) {}
        }
        write_crash_report(nullptr, what.c_str());
    }
    std::_Exit(3);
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
    std::set_terminate(on_terminate);
}

}  // namespace quillora::shell::win32
