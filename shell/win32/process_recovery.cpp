#include "process_recovery.hpp"

namespace quillora::shell::win32 {
namespace {

RendererEnd end_of(ICoreWebView2ProcessFailedEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventArgs2> args2;
    COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
    if (FAILED(Microsoft::WRL::ComPtr<ICoreWebView2ProcessFailedEventArgs>(args).As(&args2)) ||
        FAILED(args2->get_Reason(&reason)))
        return RendererEnd::Crashed;
    switch (reason) {
        case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY: return RendererEnd::OutOfMemory;
        case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED: return RendererEnd::EndedOnPurpose;
        default: return RendererEnd::Crashed;
    }
}

}  // namespace

Result<std::unique_ptr<ProcessRecovery>> ProcessRecovery::attach(const AttachedView& view, RecoveryActions& actions) {
    std::unique_ptr<ProcessRecovery> part(new ProcessRecovery(actions));
    if (auto subscribed =
            subscribe(part->failed_, view.view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                      part.get(), &ProcessRecovery::failed, "ProcessFailed");
        !subscribed)
        return subscribed.error();
    return part;
}

void ProcessRecovery::failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            // Counted as a renderer lost: a browser that keeps dying is not started for ever.
            renderer_ended(RendererEnd::Crashed, Reload::ByNewView);
            actions_.browser_process_lost();
            return;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: renderer_ended(end_of(args), Reload::Now); return;
        default:
            // A frame's renderer or a helper: the runtime shows its own state for
            // them, and the page goes on. An unresponsive page is its own part's.
            return;
    }
}

void ProcessRecovery::renderer_ended(RendererEnd end, Reload reload) {
    auto& restarts = actions_.restarts();
    const auto now = RendererClock::now();
    switch (decide_renderer_restart(end, restarts, now)) {
        case RendererAnswer::Restart:
            restarts.push_back(now);
            if (reload == Reload::Now) actions_.load_restart_address();
            return;
        case RendererAnswer::GiveUp: actions_.show_renderer_lost(); return;
        case RendererAnswer::LeaveAlone: return;
    }
}

}  // namespace quillora::shell::win32
