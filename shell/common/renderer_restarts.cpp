#include "quillora/shell/renderer_restarts.hpp"

#include <algorithm>

namespace quillora::shell {

RendererAnswer decide_renderer_restart(RendererEnd end, std::span<const RendererClock::time_point> earlier_restarts,
                                       RendererClock::time_point now) {
    if (end == RendererEnd::EndedOnPurpose) return RendererAnswer::LeaveAlone;
    const auto recent = std::count_if(earlier_restarts.begin(), earlier_restarts.end(),
                                      [&](auto at) { return at <= now && now - at < renderer_restart_span; });
    return static_cast<std::size_t>(recent) < renderer_restart_limit ? RendererAnswer::Restart : RendererAnswer::GiveUp;
}

}  // namespace quillora::shell
