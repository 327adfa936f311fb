#pragma once

#include <map>
#include <memory>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// Places each download where the window's hook says, with the runtime's own
// download box hidden, and tells the hook once how it ended. Without hooks
// the runtime's own handling holds.
class WindowDownloads {
public:
    static Result<std::unique_ptr<WindowDownloads>> attach(const AttachedView& view, const DownloadHooks& hooks,
                                                           Paths& paths);

private:
    WindowDownloads(const DownloadHooks& hooks, Paths& paths) : hooks_(hooks), paths_(paths) {}
    void starting(ICoreWebView2DownloadStartingEventArgs* args);
    void state_changed(ICoreWebView2DownloadOperation* operation);

    const DownloadHooks& hooks_;
    Paths& paths_;
    std::map<ICoreWebView2DownloadOperation*, EventRegistration> running_;
    EventRegistration starting_;  // last: removed before the downloads it follows
};

}  // namespace quillora::shell::win32
