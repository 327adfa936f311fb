#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "quillora/shell/application.hpp"
#include "quillora/shell/atomic_file.hpp"
#include "quillora/shell/window_state.hpp"

namespace quillora::shell::win32 {

// One record per label: applied when a window is made, followed while it
// lives, written at exit. Sizes are the inner size in device-independent
// pixels, as the window specs give them; positions are the screen's.
class WindowStateStore {
public:
    explicit WindowStateStore(std::filesystem::path file);
    // Where the window goes: the remembered place when it is still on a
    // monitor, else centred at its remembered or given size. Maximised after.
    void apply(HWND window, const std::string& label, Size wanted, std::optional<Size> minimum) const;
    void remember(HWND window, const std::string& label);
    Result<void> save() const { return write_window_records(file_, records_); }

private:
    std::filesystem::path file_;
    WindowRecords records_;
};

// Outer size of a window whose inner size is `inner` in device-independent pixels.
SIZE outer_size(HWND window, Size inner);
// Centres the window on the monitor it is on, at that outer size.
void centre_window(HWND window, SIZE outer);

}  // namespace quillora::shell::win32
