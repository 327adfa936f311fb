#include "find_bar.hpp"

#include <string>

#include "browser_keys.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Beyond this the engine stops counting (and highlighting): a page of many
// thousand matches stays quick.
constexpr guint max_match_count = 1000;

WebKitFindController* finder(WebWindow& window) { return webkit_web_view_get_find_controller(window.web_view); }

const FindBarTexts& texts(const WebWindow& window) { return *window.window_spec.find_bar; }

void name_widget(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
    gtk_widget_set_tooltip_text(widget, name.c_str());
}

void show_position(WebWindow& window) {
    if (!window.find.pending.empty()) return;  // more answers are due: the last one shows
    std::string text;
    if (gtk_entry_get_text_length(window.find.entry) > 0)
        text = window.find.position.total == 0 ? texts(window).no_match : texts(window).position(window.find.position);
    gtk_label_set_text(window.find.count, text.c_str());
}

void start_search(WebWindow& window) {
    const char* text = gtk_entry_get_text(window.find.entry);
    window.find.position = {};
    if (!text || !*text) {
        window.find.pending.clear();
        webkit_find_controller_search_finish(finder(window));
        gtk_label_set_text(window.find.count, "");
        return;
    }
    // The engine searches on from the page's selection; without one it starts
    // at the top, which is what makes the first match the first in the page.
    webkit_web_view_execute_editing_command(window.web_view, "Unselect");
    window.find.pending.push_back(FindBar::Request::Start);
    webkit_find_controller_search(finder(window), text, find_options, max_match_count);
}

void on_found(WebKitFindController*, guint count, WebWindow* window) {
    if (window->find.pending.empty()) return;
    const auto request = window->find.pending.front();
    window->find.pending.pop_front();
    const bool more = count > max_match_count;
    if (request == FindBar::Request::Start)
        window->find.position = find_started(more ? max_match_count : count, more);
    else
        window->find.position =
            find_moved(window->find.position, request == FindBar::Request::Next ? FindMove::Next : FindMove::Previous);
    show_position(*window);
}

void on_not_found(WebKitFindController*, WebWindow* window) {
    if (window->find.pending.empty()) return;
    window->find.pending.pop_front();
    window->find.position = {};
    show_position(*window);
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, WebWindow* window) {
    window->find.hold_selection = false;
    const KeyContext context{window->window_spec.browser_keys, FindBarState::Open, KeyTarget::FindBar};
    return run_browser_action(*window, browser_key_action(context, key_chord(event)));
}

GtkWidget* icon_button(const char* icon, const std::string& name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    name_widget(button, name);
    return button;
}

}  // namespace

void attach_find_bar(WebWindow& window) {
    if (!window.window_spec.find_bar) return;
    const FindBarTexts& t = texts(window);
    auto& find = window.find;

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
    gtk_box_pack_start(window.content, bar, FALSE, FALSE, 0);

    find.bar = bar;
    find.entry = GTK_ENTRY(entry);
    find.count = GTK_LABEL(count);

    auto& c = window.connections;
    WebKitFindController* controller = finder(window);
    c.add(controller, g_signal_connect(controller, "found-text", G_CALLBACK(on_found), &window));
    c.add(controller, g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(on_not_found), &window));
    c.connect<void(GtkSearchEntry*)>(entry, "search-changed", [&window](GtkSearchEntry*) { start_search(window); });
    c.connect<void(GtkSearchEntry*)>(entry, "next-match",
                                     [&window](GtkSearchEntry*) { move_in_find(window, FindMove::Next); });
    c.connect<void(GtkSearchEntry*)>(entry, "previous-match",
                                     [&window](GtkSearchEntry*) { move_in_find(window, FindMove::Previous); });
    c.add(entry, g_signal_connect(entry, "key-press-event", G_CALLBACK(on_entry_key), &window));
    for (const char* touched : {"button-press-event", "focus-out-event"})
        c.connect<gboolean(GtkWidget*, GdkEvent*)>(entry, touched, [&window](GtkWidget*, GdkEvent*) {
            window.find.hold_selection = false;
            return FALSE;
        });
    c.connect<void(GtkEntry*, GParamSpec*)>(entry, "notify::selection-bound", [&window](GtkEntry* e, GParamSpec*) {
        if (!window.find.hold_selection || gtk_editable_get_selection_bounds(GTK_EDITABLE(e), nullptr, nullptr))
            return;
        window.find.hold_selection = false;
        gtk_editable_select_region(GTK_EDITABLE(e), 0, -1);
    });
    // A new page while the bar is open: its own matches, counted from its top.
    c.connect<void(WebKitWebView*, WebKitLoadEvent)>(window.web_view, "load-changed",
                                                     [&window](WebKitWebView*, WebKitLoadEvent event) {
                                                         if (event == WEBKIT_LOAD_FINISHED && find_bar_open(window))
                                                             start_search(window);
                                                     });
    c.connect<void(GtkButton*)>(previous, "clicked",
                                [&window](GtkButton*) { move_in_find(window, FindMove::Previous); });
    c.connect<void(GtkButton*)>(next, "clicked", [&window](GtkButton*) { move_in_find(window, FindMove::Next); });
    c.connect<void(GtkButton*)>(close, "clicked", [&window](GtkButton*) { close_find_bar(window); });
}

bool find_bar_open(const WebWindow& window) { return window.find.bar && gtk_widget_get_visible(window.find.bar); }

void open_find_bar(WebWindow& window) {
    if (!window.find.bar) return;
    const bool was_open = find_bar_open(window);
    gtk_widget_show(window.find.bar);
    gtk_widget_grab_focus(GTK_WIDGET(window.find.entry));  // selects the text
    if (was_open) return;
    window.find.hold_selection = gtk_entry_get_text_length(window.find.entry) > 0;
    start_search(window);
}

void close_find_bar(WebWindow& window) {
    if (!find_bar_open(window)) return;
    window.find.pending.clear();
    window.find.hold_selection = false;
    webkit_find_controller_search_finish(finder(window));
    gtk_widget_hide(window.find.bar);
    gtk_widget_grab_focus(GTK_WIDGET(window.web_view));
}

bool move_in_find(WebWindow& window, FindMove move) {
    // A move made before the search has answered waits its turn behind it.
    if (!find_bar_open(window) || (window.find.position.total == 0 && window.find.pending.empty())) return false;
    window.find.pending.push_back(move == FindMove::Next ? FindBar::Request::Next : FindBar::Request::Previous);
    if (move == FindMove::Next)
        webkit_find_controller_search_next(finder(window));
    else
        webkit_find_controller_search_previous(finder(window));
    return true;
}

}  // namespace quillora::shell::gtk
