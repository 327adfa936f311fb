#include "quillora/shell/download_activity.hpp"

#include <algorithm>

namespace quillora::shell {

std::optional<DownloadActivity> download_activity(std::span<const RunningDownload> running,
                                                  DownloadClock::time_point now) {
    const bool long_running = std::ranges::any_of(
        running, [now](const RunningDownload& d) { return now - d.started >= download_activity_delay; });
    if (!long_running) return std::nullopt;

    DownloadActivity activity;
    activity.count = running.size();
    if (running.size() == 1) activity.name = running.front().name;
    // Summed as doubles: announced sizes are the service's word and may be huge.
    double received = 0;
    double expected = 0;
    bool all_sizes_known = true;
    for (const auto& d : running) {
        all_sizes_known = all_sizes_known && d.expected > 0;
        // A body sent compressed may yield more than its announced size.
        received += static_cast<double>(std::min(d.received, d.expected));
        expected += static_cast<double>(d.expected);
    }
    if (all_sizes_known) activity.fraction = received / expected;
    return activity;
}

}  // namespace quillora::shell
