// Run by the setup and the uninstaller: is the installed program running, and
// closing it through its windows so that it saves its state and ends by itself.
//   close_program check PROGRAM          exit 0: not running, 1: running
//   close_program close PROGRAM SECONDS  exit 0: ended (or never ran), 1: still running
// PROGRAM is the installed executable's full path; only processes started from
// that very file count, so another copy of the program elsewhere is left alone.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int not_running = 0;
constexpr int still_running = 1;
constexpr int usage_error = 2;

// Both sides in their long form: a short 8.3 path in one of them must not hide a match.
std::wstring long_form(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetLongPathNameW(path.c_str(), buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return path;
    return std::wstring(buffer, length);
}

bool same_file_name(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring image_of(DWORD process_id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return {};
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = static_cast<DWORD>(std::size(buffer));
    std::wstring image;
    if (QueryFullProcessImageNameW(process, 0, buffer, &length)) image.assign(buffer, length);
    CloseHandle(process);
    return image.empty() ? image : long_form(image);
}

std::vector<DWORD> processes_of(const std::wstring& program) {
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!K32EnumProcesses(ids.data(), capacity, &bytes)) return {};
        if (bytes < capacity) break;
        ids.resize(ids.size() * 2);
    }
    ids.resize(bytes / sizeof(DWORD));
    std::vector<DWORD> found;
    const DWORD own = GetCurrentProcessId();
    for (DWORD id : ids) {
        if (id == 0 || id == own) continue;
        if (same_file_name(image_of(id), program)) found.push_back(id);
    }
    return found;
}

struct CloseRequest {
    const std::vector<DWORD>* processes;
    int windows_asked = 0;
};

BOOL CALLBACK ask_to_close(HWND window, LPARAM context) {
    auto& request = *reinterpret_cast<CloseRequest*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    for (DWORD id : *request.processes) {
        // Only what the user could close: hidden helper windows are not the program's to end.
        if (id == owner && IsWindowVisible(window)) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            ++request.windows_asked;
        }
    }
    return TRUE;
}

// True when every one of the processes has ended within the time left.
bool wait_for_end(const std::vector<DWORD>& processes, DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (DWORD id : processes) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (!process) continue;  // already gone
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD waited = WaitForSingleObject(process, left);
        CloseHandle(process);
        if (waited != WAIT_OBJECT_0) return false;
    }
    return true;
}

int close_program(const std::wstring& program, DWORD seconds) {
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
    // Closing the main window can leave a print window, and a window may appear
    // late: ask again until nothing of the program is left or time is up.
    for (;;) {
        const auto processes = processes_of(program);
        if (processes.empty()) return not_running;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return still_running;
        CloseRequest request{&processes};
        EnumWindows(ask_to_close, reinterpret_cast<LPARAM>(&request));
        const DWORD slice = static_cast<DWORD>(deadline - now < 1000 ? deadline - now : 1000);
        wait_for_end(processes, slice);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return usage_error;
    const std::wstring mode = argv[1];
    const std::wstring program = long_form(argv[2]);
    if (mode == L"check" && argc == 3) return processes_of(program).empty() ? not_running : still_running;
    if (mode == L"close" && argc == 4) {
        const unsigned long seconds = std::wcstoul(argv[3], nullptr, 10);
        if (seconds == 0 || seconds > 600) return usage_error;
        return close_program(program, static_cast<DWORD>(seconds));
    }
    return usage_error;
}
