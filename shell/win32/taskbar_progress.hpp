#pragma once

// What a window's taskbar button shows of its downloads, decided apart from the
// taskbar so that it can be tested without one.

#include <cstdint>
#include <span>

#include "quillora/shell/download_activity.hpp"

namespace quillora::shell::win32 {

enum class TaskbarState { None, Normal, Indeterminate, Error };

struct TaskbarProgress {
    TaskbarState state = TaskbarState::None;
    std::uint64_t completed = 0;  // of total; meaningful for Normal and Error
    std::uint64_t total = 0;
    bool operator==(const TaskbarProgress&) const = default;
};

// The bytes received over the bytes expected of every running download;
// indeterminate while any size is unknown; an error from a failure until the
// next download starts; nothing when none runs.
TaskbarProgress taskbar_progress(std::span<const RunningDownload> running, bool failed);

}  // namespace quillora::shell::win32
