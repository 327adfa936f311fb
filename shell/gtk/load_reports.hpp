#pragma once

#include <memory>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// Puts every failed top-frame load before the window's load-failed hook, and
// shows what it answers in place of the engine's error page. With an answer
// limit, a top-frame load that has had no answer by then fails as the
// network's: the engine itself waits for ever.
class LoadReports {
public:
    static std::unique_ptr<LoadReports> attach(WindowView& window);
    LoadReports(const LoadReports&) = delete;
    LoadReports& operator=(const LoadReports&) = delete;
    ~LoadReports();

private:
    explicit LoadReports(WindowView& window) : window_(window) {}
    gboolean report(const char* failing_uri, LoadFailureKind kind);
    void show_answer(LoadFailureAnswer answer);
    void start_watch();
    void stop_watch();

    WindowView& window_;
    guint watch_ = 0;       // the answer limit of the top-frame load under way
    bool overdue_ = false;  // that load was stopped for lack of an answer
    // Tells an answer queued for after its failed load that this part has gone.
    std::shared_ptr<LoadReports*> self_ = std::make_shared<LoadReports*>(this);
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
