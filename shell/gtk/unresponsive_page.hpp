#pragma once

#include <memory>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

class ProcessRecovery;

// Asks the window's user, in a message dialog over that window alone, whether to
// wait for a page that stopped answering or reload it with a new renderer. The
// engine tells when its renderer has left input unanswered for a few seconds.
class UnresponsivePage {
public:
    // None for a window whose WindowSpec does not word the question.
    static std::unique_ptr<UnresponsivePage> attach(WindowView& window, const ProcessRecovery& recovery);
    UnresponsivePage(const UnresponsivePage&) = delete;
    UnresponsivePage& operator=(const UnresponsivePage&) = delete;
    // The question goes with the window.
    ~UnresponsivePage();

private:
    UnresponsivePage(WindowView& window, const ProcessRecovery& recovery) : window_(window), recovery_(recovery) {}
    bool answering() const;
    void responsiveness_changed();
    void ask();
    void wait();
    void stop_asking_again();
    void close_question();
    void reload();

    WindowView& window_;
    const ProcessRecovery& recovery_;  // the window's, which outlives this
    GtkWidget* dialog_ = nullptr;      // transient for the window while it shows
    guint ask_again_ = 0;              // after "wait", while the page still does not answer
    SignalConnections connections_;    // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
