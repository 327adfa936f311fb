#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "quillora/shell/download_activity.hpp"

namespace quillora::shell::gtk {

// The downloads' progress and count on the program's icon, in the docks and
// task managers that follow the LauncherEntry signal on the session bus.
// Nothing is sent while nothing changes, and nothing at all without a bus.
class DockProgress {
public:
    DockProgress(GDBusConnection* connection, const std::string& application_id);
    DockProgress(const DockProgress&) = delete;
    DockProgress& operator=(const DockProgress&) = delete;
    ~DockProgress();

    // None clears it.
    void show(const std::optional<DownloadActivity>& activity);

private:
    struct Shown {
        std::int64_t count = 0;                 // 0: nothing shown
        std::optional<int> progress_per_mille;  // none: no bar
        bool operator==(const Shown&) const = default;
    };
    void send(const Shown& shown);

    GObjectPtr<GDBusConnection> connection_;
    std::string object_path_;
    std::string application_uri_;
    Shown shown_;
};

}  // namespace quillora::shell::gtk
