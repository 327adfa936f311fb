#include "taskbar_progress.hpp"

#include <algorithm>

namespace quillora::shell::win32 {

TaskbarProgress taskbar_progress(std::span<const RunningDownload> running, bool failed) {
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    bool unknown = false;
    for (const auto& download : running) {
        if (download.expected == 0) {
            unknown = true;
            continue;
        }
        // A server that sends more than it announced does not take the bar past its end.
        completed += std::min(download.received, download.expected);
        total += download.expected;
    }
    if (failed) {
        // The red bar needs a length: how far the others are, or full when that is not known.
        if (unknown || total == 0) return {TaskbarState::Error, 1, 1};
        return {TaskbarState::Error, completed, total};
    }
    if (running.empty()) return {};
    if (unknown) return {TaskbarState::Indeterminate, 0, 0};
    return {TaskbarState::Normal, completed, total};
}

}  // namespace quillora::shell::win32
