#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// The window's zoom: Ctrl with plus, minus and 0, and Ctrl with the wheel,
// step it through the browsers' usual levels; the main window's is read back
// before its first page and kept whenever it changes, however it was changed.
class Zoom {
public:
    // None for a window with neither; kept only with a zoom file.
    static std::unique_ptr<Zoom> attach(WindowView& window, const std::optional<std::filesystem::path>& zoom_file);
    Zoom(const Zoom&) = delete;
    Zoom& operator=(const Zoom&) = delete;

private:
    Zoom() = default;
    SignalConnections connections_;
};

}  // namespace quillora::shell::gtk
