#pragma once

// When a window's renderer process ends under it, the page is gone. A renderer
// that dies now and then is started again; one that dies again and again is
// not, so a page that kills it cannot keep the machine busy.

#include <chrono>
#include <cstddef>
#include <span>

namespace quillora::shell {

enum class RendererEnd { Crashed, OutOfMemory, EndedOnPurpose };
enum class RendererAnswer { Restart, GiveUp, LeaveAlone };

inline constexpr std::size_t renderer_restart_limit = 3;
inline constexpr std::chrono::seconds renderer_restart_span{60};

using RendererClock = std::chrono::steady_clock;

// earlier_restarts: when the window's renderer was last restarted, in any order.
RendererAnswer decide_renderer_restart(RendererEnd end, std::span<const RendererClock::time_point> earlier_restarts,
                                       RendererClock::time_point now);

}  // namespace quillora::shell
