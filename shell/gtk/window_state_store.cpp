#include "window_state_store.hpp"

#include <vector>

#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {
namespace {

std::vector<Rect> monitor_areas(GtkWindow* window) {
    std::vector<Rect> areas;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        areas.push_back({r.x, r.y, r.width, r.height});
    }
    return areas;
}

bool is_maximized(GtkWindow* window) { return gtk_window_is_maximized(window); }

bool is_fullscreen(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
}

}  // namespace

void WindowStateStore::apply(GtkWindow* window, const std::string& label, std::optional<Size> minimum) const {
    const auto it = records_.find(label);
    if (it == records_.end()) return;
    const WindowRecord& record = it->second;
    const auto placement =
        place_remembered(record, monitor_areas(window), minimum ? minimum->width : 1, minimum ? minimum->height : 1);
    gtk_window_set_default_size(window, placement.width, placement.height);
    if (placement.x && placement.y) {
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        gtk_window_move(window, *placement.x, *placement.y);
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    gtk_window_set_decorated(window, record.decorated);
    if (record.maximized) gtk_window_maximize(window);
    if (record.fullscreen) gtk_window_fullscreen(window);
}

void WindowStateStore::remember(GtkWindow* window, const std::string& label) {
    auto [it, inserted] = records_.try_emplace(label);
    WindowRecord& record = it->second;
    record.maximized = is_maximized(window);
    record.fullscreen = is_fullscreen(window);
    record.decorated = gtk_window_get_decorated(window);
    record.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    // The size and place to come back to are the ones of the plain window.
    if (!(record.maximized || record.fullscreen) || inserted) {
        gtk_window_get_size(window, &record.width, &record.height);
        gtk_window_get_position(window, &record.x, &record.y);
    }
}

void WindowStateStore::track(GtkWindow* window, const std::string& label) {
    connect<gboolean(GtkWidget*, GdkEvent*)>(window, "configure-event", [this, label](GtkWidget* w, GdkEvent*) {
        if (gtk_widget_get_mapped(w)) remember(GTK_WINDOW(w), label);
        return FALSE;
    });
    connect<gboolean(GtkWidget*, GdkEventWindowState*)>(window, "window-state-event",
                                                        [this, label](GtkWidget* w, GdkEventWindowState*) {
                                                            if (gtk_widget_get_mapped(w))
                                                                remember(GTK_WINDOW(w), label);
                                                            return FALSE;
                                                        });
    connect<gboolean(GtkWidget*, GdkEvent*)>(window, "delete-event", [this, label](GtkWidget* w, GdkEvent*) {
        remember(GTK_WINDOW(w), label);
        return FALSE;
    });
}

}  // namespace quillora::shell::gtk
