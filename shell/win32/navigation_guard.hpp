#pragma once

#include <windows.h>

#include <memory>
#include <set>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// Which top-frame navigations the guard stopped: their end is no load failure.
class RefusedNavigations {
public:
    virtual ~RefusedNavigations() = default;
    virtual bool was_refused(UINT64 navigation_id) const = 0;
};

// Asks the window's navigation hook about every navigation, the top frame's
// and its frames', and hands every new-window request to its hook: the
// runtime never opens a window of its own.
class NavigationGuard final : public RefusedNavigations {
public:
    static Result<std::unique_ptr<NavigationGuard>> attach(const AttachedView& view, const WindowSpec& window_spec);
    bool was_refused(UINT64 navigation_id) const override { return refused_.contains(navigation_id); }

private:
    explicit NavigationGuard(const WindowSpec& window_spec) : window_spec_(window_spec) {}
    void decide(ICoreWebView2NavigationStartingEventArgs* args, FrameScope scope);
    void hand_over(ICoreWebView2NewWindowRequestedEventArgs* args);

    const WindowSpec& window_spec_;
    std::set<UINT64> refused_;
    EventRegistration starting_;
    EventRegistration frame_starting_;
    EventRegistration new_window_;
};

}  // namespace quillora::shell::win32
