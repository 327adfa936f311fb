#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "facilities.hpp"
#include "navigation_guard.hpp"
#include "quillora/shell/application.hpp"
#include "window_part.hpp"

namespace quillora::shell::win32 {

// The id of the load watch's timer among the window's.
inline constexpr UINT_PTR load_watch_timer = 1;

// How the top frame's loads end: a page loaded, or a failure the window's
// hook may answer with an address of its own; and the answer limit.
class LoadReports final : public WindowPart {
public:
    using Loaded = std::function<void()>;
    static Result<std::unique_ptr<LoadReports>> attach(const AttachedView& view, const WindowSpec& window_spec,
                                                       const RefusedNavigations& refused, HWND timer_window,
                                                       Loaded loaded, MainThreadPost post);
    ~LoadReports() override;
    void answer_overdue();
    // The load watch's timer.
    bool window_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    LoadReports(const AttachedView& view, const WindowSpec& window_spec, const RefusedNavigations& refused,
                HWND timer_window, Loaded loaded, MainThreadPost post);
    void started(ICoreWebView2NavigationStartingEventArgs* args);
    void completed(ICoreWebView2NavigationCompletedEventArgs* args);
    void report_failure(LoadFailureKind kind, UINT64 id);
    void stop_watch();

    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    const WindowSpec& window_spec_;
    const RefusedNavigations& refused_;
    HWND timer_window_;
    Loaded loaded_;
    MainThreadPost post_;
    bool watching_ = false;
    bool overdue_ = false;
    bool download_started_ = false;
    std::optional<Url> shown_;  // the last page the top frame loaded
    // The load under way: until the runtime commits it, Source is still the page before.
    std::optional<std::pair<UINT64, std::string>> loading_;
    EventRegistration starting_;
    EventRegistration content_loading_;
    EventRegistration completed_;
    EventRegistration download_starting_;
};

// What a top-frame load that completed with IsSuccess FALSE was. The runtime
// says FALSE for far more than a lost connection: the service's own error
// pages, a stop, a navigation that became a download.
enum class FailedLoad { LostConnection, CertificateError, ErrorPage, Download, Stopped, Other };

struct FailedLoadFacts {
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    std::optional<int> http_status;  // none where the runtime lacks HttpStatusCode
    bool download_started = false;   // DownloadStarting came since the navigation began
    bool overdue = false;            // the program's own answer limit ran out
};

FailedLoad classify_failed_load(const FailedLoadFacts& facts);
// The screen a failed load may take: only a lost connection or a refused certificate.
std::optional<LoadFailureKind> failure_kind(FailedLoad load);

}  // namespace quillora::shell::win32
