#include "window_downloads.hpp"

#include <vector>

#include "co_text.hpp"
#include "quillora/shell/failure_log.hpp"
#include "hresult_error.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

std::uint64_t bytes_of(ICoreWebView2DownloadOperation* operation,
                       HRESULT (STDMETHODCALLTYPE ICoreWebView2DownloadOperation::*get)(INT64*)) {
    INT64 value = 0;
    if (FAILED((operation->*get)(&value)) || value < 0) return 0;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

WindowDownloads::WindowDownloads(const DownloadHooks& hooks, Paths& paths, HWND window, HINSTANCE instance,
                                 const DownloadActivityText& activity_text)
    : hooks_(hooks), paths_(paths), window_(window), activity_text_(activity_text), box_(window, instance, [this] {
          refresh();
      }) {}

WindowDownloads::~WindowDownloads() {
    starting_.release();
    running_.clear();
    // The downloads go with the view: nothing of them stays on the taskbar.
    if (on_taskbar_ && on_taskbar_->state != TaskbarState::None) show_on_taskbar({});
}

Result<std::unique_ptr<WindowDownloads>> WindowDownloads::attach(const AttachedView& view, const DownloadHooks& hooks,
                                                                 Paths& paths, HWND window, HINSTANCE instance,
                                                                 const DownloadActivityText& activity_text) {
    std::unique_ptr<WindowDownloads> part(new WindowDownloads(hooks, paths, window, instance, activity_text));
    if (!hooks) return part;
    Microsoft::WRL::ComPtr<ICoreWebView2_4> view4;
    if (FAILED(view.view.As(&view4))) return Error{"DownloadStarting: not offered by this runtime"};
    if (auto subscribed = subscribe(part->starting_, view4, &ICoreWebView2_4::add_DownloadStarting,
                                    &ICoreWebView2_4::remove_DownloadStarting, part.get(), &WindowDownloads::starting,
                                    "DownloadStarting");
        !subscribed)
        return subscribed.error();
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
        failed();
        return;
    }
    // The hook chose a free name, and may have made the empty file that holds it.
    if (FAILED(args->put_ResultFilePath(placement->destination.c_str()))) {
        (void)args->put_Cancel(TRUE);
        hooks_.finished(DownloadOutcome{std::nullopt, false});
        failed();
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
    auto bytes = subscribe(
        operation, &ICoreWebView2DownloadOperation::add_BytesReceivedChanged,
        &ICoreWebView2DownloadOperation::remove_BytesReceivedChanged,
        [this](ICoreWebView2DownloadOperation* sender, IUnknown*) {
            progressed(sender);
            return S_OK;
        },
        "BytesReceivedChanged");
    if (!bytes) log_failure("a download's progress is not followed", bytes.error().description);
    Running entry;
    entry.shown.name = utf8_of(placement->destination.filename());
    entry.shown.started = DownloadClock::now();
    entry.shown.received = bytes_of(operation.Get(), &ICoreWebView2DownloadOperation::get_BytesReceived);
    entry.shown.expected = bytes_of(operation.Get(), &ICoreWebView2DownloadOperation::get_TotalBytesToReceive);
    entry.state = std::move(changed.value());
    if (bytes) entry.bytes = std::move(bytes.value());
    running_.emplace(operation.Get(), std::move(entry));
    failed_ = false;  // a new download starts: the last failure has been seen
    refresh();
}

void WindowDownloads::progressed(ICoreWebView2DownloadOperation* operation) {
    const auto it = running_.find(operation);
    if (it == running_.end()) return;
    it->second.shown.received = bytes_of(operation, &ICoreWebView2DownloadOperation::get_BytesReceived);
    // The size may be learnt once the answer's headers are in.
    it->second.shown.expected = bytes_of(operation, &ICoreWebView2DownloadOperation::get_TotalBytesToReceive);
    refresh();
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
    auto ended = std::move(it->second);
    running_.erase(it);
    if (!outcome.success) failed_ = true;
    refresh();
    hooks_.finished(outcome);
}

void WindowDownloads::failed() {
    failed_ = true;
    refresh();
}

void WindowDownloads::refresh() {
    std::vector<RunningDownload> running;
    running.reserve(running_.size());
    for (const auto& [operation, entry] : running_) running.push_back(entry.shown);
    if (activity_text_) {
        const auto activity = download_activity(running, DownloadClock::now());
        box_.show(activity ? std::optional<std::string>(activity_text_(*activity)) : std::nullopt);
        box_.keep_ticking(!running.empty());
    }
    const TaskbarProgress progress = taskbar_progress(running, failed_);
    if (progress != on_taskbar_) show_on_taskbar(progress);
}

void WindowDownloads::show_on_taskbar(const TaskbarProgress& progress) {
    on_taskbar_ = progress;
    if (!taskbar_tried_) {
        taskbar_tried_ = true;
        Microsoft::WRL::ComPtr<ITaskbarList3> made;
        HRESULT result = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&made));
        if (SUCCEEDED(result)) result = made->HrInit();
        if (FAILED(result)) {
            log_failure("downloads are not shown on the taskbar", hresult_error("ITaskbarList3", result).description);
            return;
        }
        taskbar_ = std::move(made);
    }
    if (!taskbar_) return;
    TBPFLAG flag = TBPF_NOPROGRESS;
    switch (progress.state) {
        case TaskbarState::None: flag = TBPF_NOPROGRESS; break;
        case TaskbarState::Normal: flag = TBPF_NORMAL; break;
        case TaskbarState::Indeterminate: flag = TBPF_INDETERMINATE; break;
        case TaskbarState::Error: flag = TBPF_ERROR; break;
    }
    // The value first: it would set a normal state over a state given before it.
    if (progress.state == TaskbarState::Normal || progress.state == TaskbarState::Error)
        (void)taskbar_->SetProgressValue(window_, progress.completed, progress.total);
    (void)taskbar_->SetProgressState(window_, flag);
}

// Sent when Explorer has made the window's button, also after Explorer restarts.
UINT taskbar_button_created() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

bool WindowDownloads::window_message(UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_SIZE || message == WM_MOVE || message == WM_MOVING || message == WM_DPICHANGED) {
        box_.follow_owner();
    } else if (message == taskbar_button_created() && on_taskbar_) {
        const TaskbarProgress again = *on_taskbar_;
        show_on_taskbar(again);
    }
    return false;
}

}  // namespace quillora::shell::win32
