#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {

// Before the first web view. Costs nothing until the dictionaries load.
void enable_spell_checking(WebKitWebContext* context);

// Loads the configured dictionaries the first time the user types into the
// page or clicks into an editable field: a Brazilian Portuguese dictionary takes a
// third of a second and tens of megabytes, which a start need not pay.
class SpellChecking {
public:
    static std::unique_ptr<SpellChecking> attach(WindowView& window, const std::vector<std::string>& languages);
    SpellChecking(const SpellChecking&) = delete;
    SpellChecking& operator=(const SpellChecking&) = delete;

private:
    SpellChecking(WebKitWebView* view, const std::vector<std::string>& languages)
        : view_(view), languages_(languages) {}
    void ask_for_dictionaries();

    WebKitWebView* view_;
    const std::vector<std::string>& languages_;  // the application's, which outlives every window
    bool over_editable_ = false;
    SignalConnections connections_;  // last: disconnected before anything above goes
};

}  // namespace quillora::shell::gtk
