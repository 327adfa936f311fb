#pragma once

#include <deque>
#include <memory>

#include "gobject_ptr.hpp"
#include "quillora/shell/find_position.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// Find in page: the bar above the view, the engine's search and the match
// count. Made hidden, only for a window whose WindowSpec words it.
class FindBar {
public:
    // None without the find bar's texts.
    static std::unique_ptr<FindBar> attach(WindowView& window);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    bool is_open() const;
    // Shows the bar, or selects its text when it shows.
    void open();
    void close();
    // False when there is nothing to move to, so the key goes on.
    bool move(FindMove move);
    // Where the bar's keys are typed.
    GtkWidget* entry() const { return GTK_WIDGET(entry_); }

private:
    explicit FindBar(WindowView& window) : window_(window) {}
    void build();
    void show_position();
    void start_search();
    void found(guint count);
    void not_found();
    WebKitFindController* finder() const;

    WindowView& window_;
    GtkWidget* bar_ = nullptr;  // a child of content, hidden while closed
    GtkEntry* entry_ = nullptr;
    GtkLabel* count_ = nullptr;
    FindPosition position_;
    // What the engine's found-text and failed-to-find-text answer, oldest first.
    enum class Request { Start, Next, Previous };
    std::deque<Request> pending_;
    // Opened again with the last search selected, untouched since: the match the
    // engine then selects in the page takes the X primary selection, and the entry
    // lets go of its own, so it selects its text again.
    bool hold_selection_ = false;
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
