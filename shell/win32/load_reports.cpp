#include "load_reports.hpp"

#include "co_text.hpp"
#include "quillora/shell/json_text.hpp"

namespace quillora::shell::win32 {

namespace {

bool is_certificate_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return true;
        default: return false;
    }
}

// CONNECTION_ABORTED is left out: a navigation that becomes a download ends
// with it (WebView2Feedback 5172, 4417).
bool is_connection_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET: return true;
        default: return false;
    }
}

}  // namespace

// IsSuccess is FALSE for 4xx/5xx pages, window.stop() and cancelled loads too
// (reference: ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess).
FailedLoad classify_failed_load(const FailedLoadFacts& facts) {
    if (facts.download_started) return FailedLoad::Download;
    if (facts.overdue) return FailedLoad::LostConnection;
    if (is_certificate_error(facts.status)) return FailedLoad::CertificateError;
    if (facts.status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return FailedLoad::Stopped;
    // An answer came: the page is the service's own, shown as it was sent.
    if (facts.http_status && *facts.http_status != 0) return FailedLoad::ErrorPage;
    // Without HttpStatusCode (older runtimes) the status alone decides.
    if (is_connection_error(facts.status)) return FailedLoad::LostConnection;
    return FailedLoad::Other;
}

std::optional<LoadFailureKind> failure_kind(FailedLoad load) {
    switch (load) {
        case FailedLoad::LostConnection: return LoadFailureKind::Network;
        case FailedLoad::CertificateError: return LoadFailureKind::Tls;
        default: return std::nullopt;
    }
}

LoadReports::LoadReports(const AttachedView& view, const WindowSpec& window_spec, const RefusedNavigations& refused,
                         HWND timer_window, Loaded loaded, MainThreadPost post)
    : view_(view.view),
      window_spec_(window_spec),
      refused_(refused),
      timer_window_(timer_window),
      loaded_(std::move(loaded)),
      post_(std::move(post)) {}

LoadReports::~LoadReports() { stop_watch(); }

Result<std::unique_ptr<LoadReports>> LoadReports::attach(const AttachedView& view, const WindowSpec& window_spec,
                                                         const RefusedNavigations& refused, HWND timer_window,
                                                         Loaded loaded, MainThreadPost post) {
    std::unique_ptr<LoadReports> part(
        new LoadReports(view, window_spec, refused, timer_window, std::move(loaded), std::move(post)));
    auto* raw = part.get();
    if (auto subscribed =
            subscribe(part->starting_, view.view, &ICoreWebView2::add_NavigationStarting,
                      &ICoreWebView2::remove_NavigationStarting, raw, &LoadReports::started, "NavigationStarting");
        !subscribed)
        return subscribed.error();
    // Content is loading: an answer has come, however slowly the rest arrives.
    if (auto subscribed = subscribe(
            part->content_loading_, view.view, &ICoreWebView2::add_ContentLoading,
            &ICoreWebView2::remove_ContentLoading, [raw](ICoreWebView2ContentLoadingEventArgs*) { raw->stop_watch(); },
            "ContentLoading");
        !subscribed)
        return subscribed.error();
    if (auto subscribed =
            subscribe(part->completed_, view.view, &ICoreWebView2::add_NavigationCompleted,
                      &ICoreWebView2::remove_NavigationCompleted, raw, &LoadReports::completed, "NavigationCompleted");
        !subscribed)
        return subscribed.error();
    // A download may be reported before its navigation completes or after
    // (WebView2Feedback 5172, 4417); after, the completion is CONNECTION_ABORTED.
    if (Microsoft::WRL::ComPtr<ICoreWebView2_4> view4; SUCCEEDED(view.view.As(&view4))) {
        if (auto subscribed = subscribe(
                part->download_starting_, view4, &ICoreWebView2_4::add_DownloadStarting,
                &ICoreWebView2_4::remove_DownloadStarting,
                [raw](ICoreWebView2DownloadStartingEventArgs*) { raw->download_started_ = true; }, "DownloadStarting");
            !subscribed)
            return subscribed.error();
    }
    return part;
}

void LoadReports::started(ICoreWebView2NavigationStartingEventArgs* args) {
    BOOL cancelled = FALSE;
    (void)args->get_Cancel(&cancelled);
    if (cancelled) return;
    stop_watch();
    overdue_ = false;
    download_started_ = false;
    UINT64 id = 0;
    CoText uri;
    if (SUCCEEDED(args->get_NavigationId(&id)) && SUCCEEDED(args->get_Uri(uri.out())))
        loading_.emplace(id, uri.utf8());
    else
        loading_.reset();
    const unsigned limit = window_spec_.top_frame_answer_limit_seconds;
    if (limit == 0) return;
    watching_ = SetTimer(timer_window_, load_watch_timer, limit * 1000u, nullptr) != 0;
}

void LoadReports::stop_watch() {
    if (watching_) KillTimer(timer_window_, load_watch_timer);
    watching_ = false;
}

bool LoadReports::window_message(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
    if (message != WM_TIMER || wparam != load_watch_timer) return false;
    answer_overdue();
    result = 0;
    return true;
}

void LoadReports::answer_overdue() {
    if (!watching_) return;
    stop_watch();
    overdue_ = true;
    // Stopping is the only way to end it, and it ends as cancelled.
    (void)view_->Stop();
}

void LoadReports::completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    stop_watch();
    const bool overdue = std::exchange(overdue_, false);
    BOOL success = FALSE;
    UINT64 id = 0;
    (void)args->get_IsSuccess(&success);
    (void)args->get_NavigationId(&id);
    CoText source;
    if (success) {
        if (SUCCEEDED(view_->get_Source(source.out()))) shown_ = split_url(source.utf8());
        if (loaded_) loaded_();
        return;
    }
    // A refused load is no failure: the page stays as it was.
    if (refused_.was_refused(id) || !window_spec_.load_failed) return;
    FailedLoadFacts facts;
    facts.overdue = overdue;
    facts.download_started = std::exchange(download_started_, false);
    (void)args->get_WebErrorStatus(&facts.status);
    Microsoft::WRL::ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args2;
    int http_status = 0;
    if (SUCCEEDED(Microsoft::WRL::ComPtr<ICoreWebView2NavigationCompletedEventArgs>(args).As(&args2)) &&
        SUCCEEDED(args2->get_HttpStatusCode(&http_status)))
        facts.http_status = http_status;
    if (const auto kind = failure_kind(classify_failed_load(facts))) report_failure(*kind, id);
}

void LoadReports::report_failure(LoadFailureKind kind, UINT64 id) {
    // The address that failed: a load that never got an answer left Source on the page before.
    std::string failed;
    if (loading_ && loading_->first == id) {
        failed = loading_->second;
    } else if (CoText source; SUCCEEDED(view_->get_Source(source.out()))) {
        failed = source.utf8();
    } else {
        return;
    }
    auto url = split_url(failed);
    if (!url) return;
    auto answer = window_spec_.load_failed(LoadFailure{std::move(*url), kind, shown_});
    if (!answer) return;
    // After the failed load has ended: a load started from inside its own
    // event would begin before the runtime has closed this one.
    (void)post_([view = view_, answer = std::move(*answer)] {
        if (answer.replace_shown)
            (void)view->ExecuteScript(utf16_lenient("location.replace(" + json_string(answer.address) + ");").c_str(),
                                      nullptr);
        else
            (void)view->Navigate(utf16_lenient(answer.address).c_str());
    });
}

}  // namespace quillora::shell::win32
