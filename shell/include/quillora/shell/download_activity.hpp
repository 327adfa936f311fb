#pragma once

// What a window shows of its running downloads: nothing for one that ends
// within about a second, then how many run and how far they are together.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillora::shell {

using DownloadClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds download_activity_delay{1000};

struct RunningDownload {
    std::string name;  // the file's name as it will be saved; empty until known
    std::uint64_t received = 0;
    std::uint64_t expected = 0;  // the announced size; 0 when not announced
    DownloadClock::time_point started;
    bool operator==(const RunningDownload&) const = default;
};

struct DownloadActivity {
    std::size_t count = 0;
    std::string name;                // of the only download; empty when several run
    std::optional<double> fraction;  // 0 to 1 over them all; none while any size is unknown
    bool operator==(const DownloadActivity&) const = default;
};

// None while no download has run for download_activity_delay.
std::optional<DownloadActivity> download_activity(std::span<const RunningDownload> running,
                                                  DownloadClock::time_point now);

}  // namespace quillora::shell
