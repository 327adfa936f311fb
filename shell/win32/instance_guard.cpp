#include "instance_guard.hpp"

#include <shellapi.h>

#include <chrono>
#include <thread>

#include "quillora/shell/failure_log.hpp"
#include "hresult_error.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

// A hand-over is a few paths; anything larger is not one.
constexpr DWORD handover_size_limit = 1u << 20;
constexpr auto find_running_instance_for = std::chrono::seconds(10);
constexpr UINT handover_answer_limit_ms = 5000;

std::wstring window_class_of(const std::string& application_id) { return utf16_lenient(application_id) + L".instance"; }

// "Local\": the mutex is the logon session's, as the other desktop's session bus is.
std::wstring mutex_name_of(const std::string& application_id) {
    return L"Local\\" + utf16_lenient(application_id) + L".instance";
}

bool hand_over_to(HWND running, const Handover& start) {
    const std::string bytes = encode_handover(start);
    COPYDATASTRUCT data{};
    data.dwData = handover_tag;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char*>(bytes.data());
    // The running instance may bring its window forward: this start has the
    // user's attention, and lends it.
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    if (process) AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                               handover_answer_limit_ms, &answer) != 0 &&
           answer == TRUE;
}

}  // namespace

Handover this_process_start() {
    Handover handover;
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) break;
        if (length < folder.size()) {
            folder.resize(length);
            handover.working_directory = utf8_lenient(folder);
            break;
        }
        folder.resize(length);
    }
    int count = 0;
    if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) handover.arguments.push_back(utf8_lenient(arguments[i]));
        LocalFree(arguments);
    }
    return handover;
}

InstanceGuard::~InstanceGuard() {
    if (window_) DestroyWindow(window_);
    if (mutex_) {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
}

Result<InstanceClaim> InstanceGuard::claim(const Handover& this_start, Received received) {
    received_ = std::move(received);
    mutex_ = CreateMutexW(nullptr, FALSE, mutex_name_of(id_).c_str());
    if (!mutex_) return last_error("cannot make the single-instance guard");
    const auto class_name = window_class_of(id_);
    const auto give_up = std::chrono::steady_clock::now() + find_running_instance_for;
    for (;;) {
        const DWORD waited = WaitForSingleObject(mutex_, 0);
        // Abandoned: the last holder ended without letting go; the mutex is ours now.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) break;
        // The holder makes its window just after taking the mutex.
        if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr))
            if (hand_over_to(running, this_start)) return InstanceClaim::HandedOver;
        if (std::chrono::steady_clock::now() > give_up) {
            // Another start would only wait on it too: this one ends as handed over.
            log_failure("the running instance did not take this start", "no answer");
            return InstanceClaim::HandedOver;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (auto made = make_window(); !made) return made.error();
    return InstanceClaim::Primary;
}

Result<void> InstanceGuard::make_window() {
    const auto class_name = window_class_of(id_);
    WNDCLASSEXW definition{};
    definition.cbSize = sizeof definition;
    definition.lpfnWndProc = procedure;
    definition.hInstance = instance_;
    definition.lpszClassName = class_name.c_str();
    if (!RegisterClassExW(&definition) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return last_error("cannot register the single-instance window");
    window_ = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
    if (!window_) return last_error("cannot create the single-instance window");
    return {};
}

LRESULT CALLBACK InstanceGuard::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<InstanceGuard*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<InstanceGuard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_COPYDATA) {
        // Any program of the session may send this: only a well-formed
        // hand-over is read, and the program decides what it does with it.
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!data || data->dwData != handover_tag || data->cbData > handover_size_limit || !data->lpData) return FALSE;
        auto handover = decode_handover({static_cast<const char*>(data->lpData), data->cbData});
        if (!handover) return FALSE;
        if (self->received_) self->received_(std::move(*handover));
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace quillora::shell::win32
