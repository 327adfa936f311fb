#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dock_progress.hpp"
#include "gobject_ptr.hpp"
#include "quillora/shell/download_activity.hpp"
#include "quillora/shell/window_registry.hpp"

namespace quillora::shell::gtk {

struct WebWindow;

// Follows the downloads of windows with download hooks while they run, and
// shows them, a few times a second, in their window's box and on the dock.
// Both go as soon as the last one ends.
class DownloadProgress {
public:
    DownloadProgress(const WindowRegistry<WebWindow>& windows, GDBusConnection* connection,
                     const std::string& application_id);
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;
    ~DownloadProgress();

    void follow(const WebWindow& window, WebKitDownload* download);

private:
    struct Followed {
        std::string window_label;  // looked up at each update: the window may have gone
        GObjectPtr<WebKitDownload> download;
        DownloadClock::time_point started;
        gulong finished_handler = 0;
        gulong failed_handler = 0;
    };
    void forget(WebKitDownload* download);
    void show_in_box(std::string_view label, const std::optional<DownloadActivity>& activity) const;
    void update();
    static gboolean on_tick(gpointer self);

    const WindowRegistry<WebWindow>& windows_;
    DockProgress dock_;
    std::vector<Followed> followed_;
    std::set<std::string, std::less<>> boxes_shown_;  // labels of the windows whose box shows
    guint tick_ = 0;
};

}  // namespace quillora::shell::gtk
