#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

#include "quillora/shell/application.hpp"
#include "quillora/shell/atomic_file.hpp"
#include "quillora/shell/window_state.hpp"

namespace quillora::shell::gtk {

// Window-state persistence: one record per label, applied when a window is
// made, kept up to date while it lives, written to the file at exit.
class WindowStateStore {
public:
    explicit WindowStateStore(std::filesystem::path file)
        : file_(std::move(file)), records_(read_window_records(file_)) {
        remove_unfinished_writes(file_);
    }
    void apply(GtkWindow* window, const std::string& label, std::optional<Size> minimum) const;
    void track(GtkWindow* window, const std::string& label);
    void remember(GtkWindow* window, const std::string& label);
    Result<void> save() const { return write_window_records(file_, records_); }

private:
    std::filesystem::path file_;
    WindowRecords records_;
};

}  // namespace quillora::shell::gtk
