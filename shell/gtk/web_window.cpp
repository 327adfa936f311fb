#include "web_window.hpp"

#include <utility>

#include "authentication.hpp"
#include "command_bridge.hpp"
#include "compat.hpp"
#include "context_menu.hpp"
#include "navigation_guard.hpp"
#include "print_dialog.hpp"
#include "quillora/shell/shell_texts.hpp"

namespace quillora::shell::gtk {
namespace {

void add_top_frame_scripts(WebKitUserContentManager* content, const std::vector<std::string>& scripts) {
    for (const auto& source : scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
}

void set_size(GtkWindow* window, const WindowSpec& wanted) {
    gtk_window_set_default_size(window, wanted.inner_size.width, wanted.inner_size.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (!wanted.minimum_size) return;
    GdkGeometry hints{};
    hints.min_width = wanted.minimum_size->width;
    hints.min_height = wanted.minimum_size->height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

}  // namespace

Result<void> realise_web_window(WebWindow& entry, WebKitWebContext* context, GtkApplication* application) {
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    add_top_frame_scripts(content.get(), entry.window_spec.top_frame_scripts);
    add_bridge_script(content.get(), entry.host->configuration().bridge_page_texts);

    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(), nullptr));
    if (!view) return Error{texts::window_not_made(entry.label)};
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    GtkWidget* window = gtk_application_window_new(application);
    if (!window) return Error{texts::window_not_made(entry.label)};
    entry.window = GTK_WINDOW(window);
    entry.web_view = WEBKIT_WEB_VIEW(view);

    gtk_window_set_title(entry.window, entry.window_spec.title.c_str());
    set_size(entry.window, entry.window_spec);
    entry.overlay = GTK_OVERLAY(gtk_overlay_new());
    entry.content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_pack_end(entry.content, view, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(entry.overlay), GTK_WIDGET(entry.content));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(entry.overlay));

    attach_navigation_guard(entry, entry.connections);
    entry.load_reports = LoadReports::attach(entry);
    entry.permissions = PermissionRequests::attach(entry);
    attach_print_dialog(entry.web_view);
    entry.recovery = ProcessRecovery::attach(entry);
    entry.unresponsive_page = UnresponsivePage::attach(entry, *entry.recovery);
    entry.download_box = DownloadBox::attach(entry);
    entry.zoom = Zoom::attach(entry, entry.host->zoom_file());
    entry.find_bar = FindBar::attach(entry);
    entry.file_chooser = FileChooser::attach(entry);
    entry.keys = WindowKeys::attach(entry, entry.find_bar.get());
    entry.link_status = LinkStatus::attach(entry);
    attach_context_menu(entry, entry.connections);
    entry.spelling = SpellChecking::attach(entry, entry.host->configuration().spelling_languages);
    entry.notifications = PageNotifications::attach(entry);
    attach_authentication(entry, entry.connections);

    if (entry.window_spec.document)
        entry.document = std::make_shared<const std::string>(std::move(*std::exchange(entry.window_spec.document, {})));
    webkit_web_view_load_uri(entry.web_view, entry.window_spec.address.c_str());
    return {};
}

WindowView* GtkWindowRef::entry() const { return host_.window_view(label_); }

Result<void> GtkWindowRef::unminimise() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    gtk_window_deiconify(w->window);
    return {};
}

Result<void> GtkWindowRef::show() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    gtk_widget_show(GTK_WIDGET(w->window));
    return {};
}

Result<void> GtkWindowRef::focus() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    // A real timestamp, so the window manager's focus-stealing prevention
    // lets the window come forward.
    guint32 timestamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) timestamp = gdk_x11_get_server_time(gdk_window);
#endif
    gtk_window_present_with_time(w->window, timestamp);
    gtk_widget_grab_focus(GTK_WIDGET(w->web_view));
    return {};
}

Result<void> GtkWindowRef::print() {
    auto* w = entry();
    if (!w) return Error{"window " + label_ + " is gone"};
    auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(w->web_view));
    show_print_dialog(w->web_view, operation.get());
    return {};
}

}  // namespace quillora::shell::gtk
