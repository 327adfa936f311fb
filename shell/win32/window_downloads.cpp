#include "window_downloads.hpp"

#include "co_text.hpp"
#include "failure_log.hpp"

namespace quillora::shell::win32 {

Result<std::unique_ptr<WindowDownloads>> WindowDownloads::attach(const AttachedView& view, const DownloadHooks& hooks,
                                                                 Paths& paths) {
    std::unique_ptr<WindowDownloads> part(new WindowDownloads(hooks, paths));
    if (!hooks) return part;
    Microsoft::WRL::ComPtr<ICoreWebView2_4> view4;
    if (FAILED(view.view.As(&view4))) return Error{"DownloadStarting: not offered by this runtime"};
    auto starting = subscribe(
        view4, &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
        [raw = part.get()](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            raw->starting(args);
            return S_OK;
        },
        "DownloadStarting");
    if (!starting) return starting.error();
    part->starting_ = std::move(starting.value());
    return part;
}

void WindowDownloads::starting(ICoreWebView2DownloadStartingEventArgs* args) {
    // The program's own box, or none: never the runtime's.
    (void)args->put_Handled(TRUE);
    CoText suggested;
    (void)args->get_ResultFilePath(suggested.out());
    const std::filesystem::path runtime_choice(suggested.wide());
    std::filesystem::path folder;
    if (auto downloads = paths_.downloads_folder())
        folder = std::move(downloads.value());
    else
        folder = runtime_choice.parent_path();
    const auto placement = hooks_.requested(DownloadRequest{folder / runtime_choice.filename()});
    if (!placement) {
        // Stopped before it has a destination: nothing is written.
        (void)args->put_Cancel(TRUE);
        hooks_.finished(DownloadOutcome{std::nullopt, false});
        return;
    }
    // The hook chose a free name, and may have made the empty file that holds it.
    if (FAILED(args->put_ResultFilePath(placement->destination.c_str()))) {
        (void)args->put_Cancel(TRUE);
        hooks_.finished(DownloadOutcome{std::nullopt, false});
        return;
    }
    Microsoft::WRL::ComPtr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->get_DownloadOperation(&operation)) || !operation) return;
    auto changed = subscribe(
        operation, &ICoreWebView2DownloadOperation::add_StateChanged,
        &ICoreWebView2DownloadOperation::remove_StateChanged,
        [this](ICoreWebView2DownloadOperation* sender, IUnknown*) {
            state_changed(sender);
            return S_OK;
        },
        "StateChanged");
    if (!changed) {
        log_failure("a download is not followed", changed.error().description);
        return;
    }
    running_.emplace(operation.Get(), std::move(changed.value()));
}

void WindowDownloads::state_changed(ICoreWebView2DownloadOperation* operation) {
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (FAILED(operation->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
    const auto it = running_.find(operation);
    if (it == running_.end()) return;  // reported already
    DownloadOutcome outcome;
    outcome.success = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
    CoText written;
    if (outcome.success && SUCCEEDED(operation->get_ResultFilePath(written.out())))
        outcome.written = std::filesystem::path(written.wide());
    // Removed from inside its own handler: the runtime holds the handler until it returns.
    auto registration = std::move(it->second);
    running_.erase(it);
    hooks_.finished(outcome);
}

}  // namespace quillora::shell::win32
