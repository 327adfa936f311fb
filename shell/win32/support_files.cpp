#include "support_files.hpp"

#include <windows.h>
#include <knownfolders.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "co_text.hpp"
#include "crash_dumps.hpp"
#include "facilities.hpp"
#include "quillora/shell/failure_log.hpp"
#include "support_log.hpp"
#include "text_encoding.hpp"

#include "WebView2.h"

namespace quillora::shell::win32 {
namespace {

std::string runtime_version() {
    CoText version;
    if (FAILED(GetAvailableCoreWebView2BrowserVersionString(nullptr, version.out())) || !version.get() ||
        !*version.get())
        return "none installed";
    return version.utf8();
}

// GetVersionEx answers with the version the manifest names, not the system's.
std::string windows_version() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get_version =
        ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!get_version || get_version(&info) != 0) return "unknown";
    // The update revision, which only the registry has.
    DWORD revision = 0;
    DWORD size = sizeof revision;
    const bool has_revision = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                           L"UBR", RRF_RT_REG_DWORD, nullptr, &revision, &size) == ERROR_SUCCESS;
    char text[64];
    if (has_revision)
        std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion,
                      info.dwBuildNumber, revision);
    else
        std::snprintf(text, sizeof text, "%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
    return text;
}

}  // namespace

void start_support_files(std::string_view application_id, std::string_view version) {
    auto local = known_folder(FOLDERID_LocalAppData, "local application data");
    if (!local) {
        log_failure("no log is kept", local.error().description);
        return;
    }
    const auto program_folder = local.value() / path_from_utf8(application_id);
    const auto folder = program_folder / L"logs";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        log_failure("no log is kept: " + utf8_of(folder), error.message());
        return;
    }
    write_dumps_on_crash(folder);
    open_support_log(folder / L"quillora.log");
    // The runtime's own processes keep their crash reports under its user data folder.
    const auto runtime_reports = program_folder / L"WebView2" / L"EBWebView" / L"Crashpad" / L"reports";
    write_support_line("quillora " + std::string(version) + " started; runtime " + runtime_version() + "; Windows " +
                       windows_version() + "; the runtime's crash reports: " + utf8_of(runtime_reports));
}

}  // namespace quillora::shell::win32
