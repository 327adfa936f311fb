#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// The system's file chooser for the page's file fields, with the filter of
// everything the field accepts: the engine's own hands the chooser the MIME
// types of accept and drops its extensions, so a field for ".pdf" hid every PDF.
class FileChooser {
public:
    // None for a window whose WindowSpec does not word it.
    static std::unique_ptr<FileChooser> attach(WindowView& window);
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

private:
    explicit FileChooser(const WindowView& window) : window_(window) {}
    void run(WebKitFileChooserRequest* request);

    // The file field the user last activated, as the window's script in the page told it.
    struct FieldReport {
        std::string accept;
        bool multiple = false;
        gint64 when = 0;  // g_get_monotonic_time()
    };

    const WindowView& window_;
    std::optional<FieldReport> field_;
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
