#include "find_bar.hpp"

#include <string>

namespace quillora::shell::gtk {
namespace {

constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Beyond this the engine stops counting (and highlighting): a page of many
// thousand matches stays quick.
constexpr guint max_match_count = 1000;

void name_widget(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
    gtk_widget_set_tooltip_text(widget, name.c_str());
}

GtkWidget* icon_button(const char* icon, const std::string& name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    name_widget(button, name);
    return button;
}

}  // namespace

std::unique_ptr<FindBar> FindBar::attach(WindowView& window) {
    if (!window.window_spec.find_bar) return nullptr;
    std::unique_ptr<FindBar> find(new FindBar(window));
    find->build();
    return find;
}

WebKitFindController* FindBar::finder() const { return webkit_web_view_get_find_controller(window_.web_view); }

void FindBar::build() {
    const FindBarTexts& t = *window_.window_spec.find_bar;

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    g_object_set(row, "margin", 4, nullptr);
    GtkWidget* entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), t.search.c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 28);
    name_widget(entry, t.search);
    GtkWidget* count = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(count), 14);
    gtk_label_set_xalign(GTK_LABEL(count), 0);
    // Read with the entry, so a screen reader tells the count as it changes.
    atk_object_add_relationship(gtk_widget_get_accessible(entry), ATK_RELATION_DESCRIBED_BY,
                                gtk_widget_get_accessible(count));
    GtkWidget* previous = icon_button("go-up-symbolic", t.previous);
    GtkWidget* next = icon_button("go-down-symbolic", t.next);
    GtkWidget* close = icon_button("window-close-symbolic", t.close);
    gtk_box_pack_start(GTK_BOX(row), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), count, FALSE, FALSE, 4);
    gtk_box_pack_end(GTK_BOX(row), close, FALSE, FALSE, 0);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(bar), row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
    gtk_widget_hide(bar);
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_box_pack_start(window_.content, bar, FALSE, FALSE, 0);

    bar_ = bar;
    entry_ = GTK_ENTRY(entry);
    count_ = GTK_LABEL(count);

    auto& c = connections_;
    WebKitFindController* controller = finder();
    c.connect<void(WebKitFindController*, guint)>(controller, "found-text",
                                                  [this](WebKitFindController*, guint n) { found(n); });
    c.connect<void(WebKitFindController*)>(controller, "failed-to-find-text",
                                           [this](WebKitFindController*) { not_found(); });
    c.connect<void(GtkSearchEntry*)>(entry, "search-changed", [this](GtkSearchEntry*) { start_search(); });
    c.connect<void(GtkSearchEntry*)>(entry, "next-match", [this](GtkSearchEntry*) { move(FindMove::Next); });
    c.connect<void(GtkSearchEntry*)>(entry, "previous-match", [this](GtkSearchEntry*) { move(FindMove::Previous); });
    for (const char* touched : {"key-press-event", "button-press-event", "focus-out-event"})
        c.connect<gboolean(GtkWidget*, GdkEvent*)>(entry, touched, [this](GtkWidget*, GdkEvent*) {
            hold_selection_ = false;
            return FALSE;
        });
    c.connect<void(GtkEntry*, GParamSpec*)>(entry, "notify::selection-bound", [this](GtkEntry* e, GParamSpec*) {
        if (!hold_selection_ || gtk_editable_get_selection_bounds(GTK_EDITABLE(e), nullptr, nullptr)) return;
        hold_selection_ = false;
        gtk_editable_select_region(GTK_EDITABLE(e), 0, -1);
    });
    // A new page while the bar is open: its own matches, counted from its top.
    c.connect<void(WebKitWebView*, WebKitLoadEvent)>(window_.web_view, "load-changed",
                                                     [this](WebKitWebView*, WebKitLoadEvent event) {
                                                         if (event == WEBKIT_LOAD_FINISHED && is_open()) start_search();
                                                     });
    c.connect<void(GtkButton*)>(previous, "clicked", [this](GtkButton*) { move(FindMove::Previous); });
    c.connect<void(GtkButton*)>(next, "clicked", [this](GtkButton*) { move(FindMove::Next); });
    c.connect<void(GtkButton*)>(close, "clicked", [this](GtkButton*) { this->close(); });
}

void FindBar::show_position() {
    if (!pending_.empty()) return;  // more answers are due: the last one shows
    const FindBarTexts& t = *window_.window_spec.find_bar;
    std::string text;
    if (gtk_entry_get_text_length(entry_) > 0) text = position_.total == 0 ? t.no_match : t.position(position_);
    gtk_label_set_text(count_, text.c_str());
}

void FindBar::start_search() {
    const char* text = gtk_entry_get_text(entry_);
    position_ = {};
    if (!text || !*text) {
        pending_.clear();
        webkit_find_controller_search_finish(finder());
        gtk_label_set_text(count_, "");
        return;
    }
    // The engine searches on from the page's selection; without one it starts
    // at the top, which is what makes the first match the first in the page.
    webkit_web_view_execute_editing_command(window_.web_view, "Unselect");
    pending_.push_back(Request::Start);
    webkit_find_controller_search(finder(), text, find_options, max_match_count);
}

void FindBar::found(guint count) {
    if (pending_.empty()) return;
    const auto request = pending_.front();
    pending_.pop_front();
    const bool more = count > max_match_count;
    if (request == Request::Start)
        position_ = find_started(more ? max_match_count : count, more);
    else
        position_ = find_moved(position_, request == Request::Next ? FindMove::Next : FindMove::Previous);
    show_position();
}

void FindBar::not_found() {
    if (pending_.empty()) return;
    pending_.pop_front();
    position_ = {};
    show_position();
}

bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

void FindBar::open() {
    const bool was_open = is_open();
    gtk_widget_show(bar_);
    gtk_widget_grab_focus(GTK_WIDGET(entry_));  // selects the text
    if (was_open) return;
    hold_selection_ = gtk_entry_get_text_length(entry_) > 0;
    start_search();
}

void FindBar::close() {
    if (!is_open()) return;
    pending_.clear();
    hold_selection_ = false;
    webkit_find_controller_search_finish(finder());
    gtk_widget_hide(bar_);
    gtk_widget_grab_focus(GTK_WIDGET(window_.web_view));
}

bool FindBar::move(FindMove move) {
    // A move made before the search has answered waits its turn behind it.
    if (!is_open() || (position_.total == 0 && pending_.empty())) return false;
    pending_.push_back(move == FindMove::Next ? Request::Next : Request::Previous);
    if (move == FindMove::Next)
        webkit_find_controller_search_next(finder());
    else
        webkit_find_controller_search_previous(finder());
    return true;
}

}  // namespace quillora::shell::gtk
