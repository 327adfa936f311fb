#pragma once

#include <memory>
#include <vector>

#include "gobject_ptr.hpp"
#include "quillora/shell/renderer_restarts.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// Restarts the window's renderer on its first address when it dies, a few
// times; after that shows the window's renderer-lost panel, if it has one.
// While the panel shows, the view is out of the window and held here.
class ProcessRecovery {
public:
    static std::unique_ptr<ProcessRecovery> attach(WindowView& window);
    ProcessRecovery(const ProcessRecovery&) = delete;
    ProcessRecovery& operator=(const ProcessRecovery&) = delete;

    // The same, for an engine process the window shares with others (the network
    // process): its page lives on but can no longer reach anything. The window's
    // renderer is replaced as well. Counts against the same allowance of restarts.
    void lost_engine_process();
    bool panel_shown() const { return panel_ != nullptr; }

private:
    explicit ProcessRecovery(WindowView& window) : window_(window) {}
    void recover(RendererEnd end, bool fresh_renderer);
    void restart(bool fresh_renderer);
    void show_panel();
    void retry();
    void load_restart_address();

    WindowView& window_;
    std::vector<RendererClock::time_point> restarts_;
    GtkWidget* panel_ = nullptr;  // a child of the window's content while it shows
    GObjectPtr<WebKitWebView> parked_view_;
    // Tells a restart or a retry that comes after this part has gone that it is late.
    std::shared_ptr<ProcessRecovery*> self_ = std::make_shared<ProcessRecovery*>(this);
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
