#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <map>
#include <memory>
#include <optional>

#include "attached_view.hpp"
#include "download_box.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"
#include "taskbar_progress.hpp"
#include "window_part.hpp"

namespace quillora::shell::win32 {

// Places each download where the window's hook says, with the runtime's own
// download box hidden, and tells the hook once how it ended. The running ones
// are shown in the window's own box and on its taskbar button. Without hooks
// the runtime's own handling holds.
class WindowDownloads final : public WindowPart {
public:
    static Result<std::unique_ptr<WindowDownloads>> attach(const AttachedView& view, const DownloadHooks& hooks,
                                                           Paths& paths, HWND window, HINSTANCE instance,
                                                           const DownloadActivityText& activity_text);
    ~WindowDownloads() override;
    WindowDownloads(const WindowDownloads&) = delete;
    WindowDownloads& operator=(const WindowDownloads&) = delete;

    // The window moved, changed size or DPI: the box follows. The taskbar made
    // the window's button (again): the progress is given again. The window goes
    // on with every message.
    bool window_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    WindowDownloads(const DownloadHooks& hooks, Paths& paths, HWND window, HINSTANCE instance,
                    const DownloadActivityText& activity_text);
    void starting(ICoreWebView2DownloadStartingEventArgs* args);
    void progressed(ICoreWebView2DownloadOperation* operation);
    void state_changed(ICoreWebView2DownloadOperation* operation);
    void failed();
    void refresh();
    void show_on_taskbar(const TaskbarProgress& progress);

    struct Running {
        RunningDownload shown;
        EventRegistration state;
        EventRegistration bytes;
    };

    const DownloadHooks& hooks_;
    Paths& paths_;
    HWND window_;
    const DownloadActivityText& activity_text_;
    DownloadBox box_;
    Microsoft::WRL::ComPtr<ITaskbarList3> taskbar_;
    bool taskbar_tried_ = false;
    std::optional<TaskbarProgress> on_taskbar_;
    bool failed_ = false;  // since the last download started
    std::map<ICoreWebView2DownloadOperation*, Running> running_;
    EventRegistration starting_;  // last: removed before the downloads it follows
};

}  // namespace quillora::shell::win32
