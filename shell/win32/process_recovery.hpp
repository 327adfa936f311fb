#pragma once

#include <memory>
#include <vector>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/renderer_restarts.hpp"

namespace quillora::shell::win32 {

// What recovery does to the window it belongs to.
class RecoveryActions {
public:
    virtual ~RecoveryActions() = default;
    virtual void load_restart_address() = 0;  // after the runtime's handling of the loss
    virtual void show_renderer_lost() = 0;
    virtual void browser_process_lost() = 0;
    // When the renderer was last restarted; kept by the window across views.
    virtual std::vector<RendererClock::time_point>& restarts() = 0;
};

// A renderer that dies now and then is started again at the window's restart
// address; one that dies again and again gives way to the renderer-lost panel.
// A lost browser process takes every view with it: the application makes a
// new one and every window attaches again.
class ProcessRecovery {
public:
    static Result<std::unique_ptr<ProcessRecovery>> attach(const AttachedView& view, RecoveryActions& actions);

private:
    explicit ProcessRecovery(RecoveryActions& actions) : actions_(actions) {}
    void failed(ICoreWebView2ProcessFailedEventArgs* args);
    // A browser process's end is followed by a new view, which loads the
    // restart address itself: a load given now would go to the view that is gone.
    enum class Reload { Now, ByNewView };
    void renderer_ended(RendererEnd end, Reload reload);

    RecoveryActions& actions_;
    EventRegistration failed_;
};

}  // namespace quillora::shell::win32
