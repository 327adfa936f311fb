#include "notifications.hpp"

#include <algorithm>
#include <string>

#include "backend.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* notifications_interface = "org.freedesktop.Notifications";

// The engine names the program and its desktop entry in every notification
// but leaves the icon empty, so a server that does not look the entry up
// shows none. Filling it in on the way out keeps everything else the engine
// does: page icons, tags, the click and the close.
GDBusMessage* add_program_icon(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer icon_name) {
    if (incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_interface(message), notifications_interface) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "Notify") != 0)
        return message;
    GVariant* body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) return message;
    GVariant* icon = g_variant_get_child_value(body, 2);
    const bool has_icon = *g_variant_get_string(icon, nullptr) != '\0';
    g_variant_unref(icon);
    if (has_icon) return message;

    GDBusMessage* named = g_dbus_message_copy(message, nullptr);
    if (!named) return message;
    constexpr gsize arguments = 8;
    GVariant* children[arguments];
    for (gsize i = 0; i < arguments; ++i)
        children[i] = i == 2 ? g_variant_new_string(static_cast<const char*>(icon_name))
                             : g_variant_get_child_value(body, i);
    g_dbus_message_set_body(named, g_variant_new_tuple(children, arguments));
    for (gsize i = 0; i < arguments; ++i)
        if (i != 2) g_variant_unref(children[i]);
    g_object_unref(message);
    return named;
}

// Once per run, on the connection the engine shares with the application.
void name_program_icon(GtkBackend& backend) {
    static bool added = false;
    if (added) return;
    GApplication* application = g_application_get_default();
    GDBusConnection* bus = application ? g_application_get_dbus_connection(application) : nullptr;
    if (!bus) return;
    added = true;
    g_dbus_connection_add_filter(bus, add_program_icon,
                                 g_strdup(backend.settings().configuration.application_id.c_str()), g_free);
}

void forget(GtkBackend* backend, const std::string& label, WebKitNotification* notification) {
    WebWindow* entry = backend->window_entry(label);
    if (!entry) return;
    std::erase_if(entry->notifications, [notification](const auto& shown) { return shown.get() == notification; });
}

void bring_forward(GtkBackend* backend, const std::string& label) {
    auto window = backend->find_window(label);
    if (!window) return;
    (void)window->unminimise();
    (void)window->focus();
}

// The notification outlives the window easily (the desktop keeps it), so its
// handlers hold the window's label, never the entry.
void follow(WebWindow& entry, WebKitNotification* notification) {
    entry.notifications.push_back(GObjectPtr<WebKitNotification>::retain(notification));
    GtkBackend* backend = entry.backend;
    connect<void(WebKitNotification*)>(notification, "clicked", [backend, label = entry.label](WebKitNotification*) {
        bring_forward(backend, label);
    });
    connect<void(WebKitNotification*)>(notification, "closed",
                                       [backend, label = entry.label](WebKitNotification* closed) {
                                           forget(backend, label, closed);
                                       });
}

// What the page still shows goes with the window, and reaches the service
// before the program can end.
void withdraw_all(WebWindow& entry) {
    auto shown = std::move(entry.notifications);
    entry.notifications.clear();
    for (const auto& notification : shown) webkit_notification_close(notification.get());
    if (shown.empty()) return;
    GApplication* application = g_application_get_default();
    if (GDBusConnection* bus = application ? g_application_get_dbus_connection(application) : nullptr)
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace

void attach_notifications(WebWindow& window) {
    if (!window.window_spec.desktop_notifications) {
        window.connections.connect<gboolean(WebKitWebView*, WebKitNotification*)>(
            window.web_view, "show-notification", [](WebKitWebView*, WebKitNotification* notification) -> gboolean {
                webkit_notification_close(notification);
                return TRUE;
            });
        return;
    }
    name_program_icon(*window.backend);
    WebWindow* entry = &window;
    window.connections.connect<gboolean(WebKitWebView*, WebKitNotification*)>(
        window.web_view, "show-notification", [entry](WebKitWebView*, WebKitNotification* notification) -> gboolean {
            follow(*entry, notification);
            return FALSE;  // the engine shows it
        });
    window.connections.connect<void(GtkWidget*)>(window.window, "destroy",
                                                 [entry](GtkWidget*) { withdraw_all(*entry); });
}

}  // namespace quillora::shell::gtk
