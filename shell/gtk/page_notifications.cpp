#include "page_notifications.hpp"

#include <algorithm>
#include <string>

#include "window_host.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* notifications_interface = "org.freedesktop.Notifications";

// What the filter below knows; read and written on the bus's own thread.
struct NotifyRewrite {
    std::string icon_name;
    guint32 capabilities_call = 0;  // the serial of the engine's question for the server's capabilities
    bool body_markup = false;       // the server reads markup in the body
};

bool is_call_to(GDBusMessage* message, const char* member) {
    return g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
           g_strcmp0(g_dbus_message_get_interface(message), notifications_interface) == 0 &&
           g_strcmp0(g_dbus_message_get_member(message), member) == 0;
}

void note_capabilities(NotifyRewrite& rewrite, GDBusMessage* reply) {
    GVariant* body = g_dbus_message_get_body(reply);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) return;
    GVariant* capabilities = g_variant_get_child_value(body, 0);
    const char** names = g_variant_get_strv(capabilities, nullptr);
    rewrite.body_markup = g_strv_contains(names, "body-markup");
    g_free(names);
    g_variant_unref(capabilities);
}

// The engine names the program and its desktop entry but leaves the icon
// empty, so a server that does not look the entry up shows none; and it hands
// the page's text to a server that reads markup as if it were markup, where a
// page's notification is plain text. Both are put right on the way out, which
// keeps everything else the engine does: page icons, tags, the click, the close.
GDBusMessage* rewrite_notify(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto& rewrite = *static_cast<NotifyRewrite*>(data);
    if (incoming) {
        if (rewrite.capabilities_call &&
            g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            g_dbus_message_get_reply_serial(message) == rewrite.capabilities_call)
            note_capabilities(rewrite, message);
        return message;
    }
    if (is_call_to(message, "GetCapabilities")) {
        rewrite.capabilities_call = g_dbus_message_get_serial(message);
        return message;
    }
    if (!is_call_to(message, "Notify")) return message;
    GVariant* body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) return message;
    GDBusMessage* rewritten = g_dbus_message_copy(message, nullptr);
    if (!rewritten) return message;

    constexpr gsize arguments = 8, icon = 2, text = 4;
    GVariant* children[arguments];
    for (gsize i = 0; i < arguments; ++i) children[i] = g_variant_get_child_value(body, i);
    if (*g_variant_get_string(children[icon], nullptr) == '\0') {
        g_variant_unref(children[icon]);
        children[icon] = g_variant_ref_sink(g_variant_new_string(rewrite.icon_name.c_str()));
    }
    if (rewrite.body_markup) {
        gchar* escaped = g_markup_escape_text(g_variant_get_string(children[text], nullptr), -1);
        g_variant_unref(children[text]);
        children[text] = g_variant_ref_sink(g_variant_new_take_string(escaped));
    }
    g_dbus_message_set_body(rewritten, g_variant_new_tuple(children, arguments));
    for (auto* child : children) g_variant_unref(child);
    g_object_unref(message);
    return rewritten;
}

// Once per run, on the connection the engine shares with the application.
void rewrite_engine_notifications(const std::string& application_id) {
    static bool added = false;
    if (added) return;
    GApplication* application = g_application_get_default();
    GDBusConnection* bus = application ? g_application_get_dbus_connection(application) : nullptr;
    if (!bus) return;
    added = true;
    auto* rewrite = new NotifyRewrite{application_id};
    g_dbus_connection_add_filter(
        bus, rewrite_notify, rewrite, +[](gpointer data) { delete static_cast<NotifyRewrite*>(data); });
    // The engine asks the service for its capabilities once a run, when a page
    // first shows a notification, with 20 ms to answer; a service the bus has
    // to start first is late, and the engine then gives notifications up for
    // the run. So the program asks first, at start, which brings the service
    // up in time (its answer also tells the filter above about markup).
    g_dbus_connection_call(
        bus, notifications_interface, "/org/freedesktop/Notifications", notifications_interface, "GetCapabilities",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer) {
            // No service is no fault: pages then show nothing.
            if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                g_variant_unref(reply);
        },
        nullptr);
}

}  // namespace

std::unique_ptr<PageNotifications> PageNotifications::attach(WindowView& window) {
    std::unique_ptr<PageNotifications> part(new PageNotifications(window));
    auto& c = part->connections_;
    if (!window.window_spec.desktop_notifications) {
        c.connect<gboolean(WebKitWebView*, WebKitNotification*)>(
            window.web_view, "show-notification", [](WebKitWebView*, WebKitNotification* notification) -> gboolean {
                webkit_notification_close(notification);
                return TRUE;
            });
        return part;
    }
    rewrite_engine_notifications(window.host->configuration().application_id);
    PageNotifications* self = part.get();
    c.connect<gboolean(WebKitWebView*, WebKitNotification*)>(
        window.web_view, "show-notification", [self](WebKitWebView*, WebKitNotification* notification) -> gboolean {
            self->follow(notification);
            return FALSE;  // the engine shows it
        });
    c.connect<void(GtkWidget*)>(window.window, "destroy", [self](GtkWidget*) { self->withdraw_all(); });
    return part;
}

void PageNotifications::follow(WebKitNotification* notification) {
    const auto same = [notification](const auto& shown) { return shown.get() == notification; };
    if (std::ranges::any_of(shown_, same)) return;
    shown_.push_back(GObjectPtr<WebKitNotification>::retain(notification));
    // The application outlives every notification's handlers that can run.
    connect<void(WebKitNotification*)>(notification, "clicked",
                                       [host = window_.host, label = window_.label](WebKitNotification*) {
                                           auto window = host->find_window(label);
                                           if (!window) return;
                                           (void)window->unminimise();
                                           (void)window->focus();
                                       });
    connect<void(WebKitNotification*)>(
        notification, "closed", [part = std::weak_ptr<PageNotifications*>(self_)](WebKitNotification* closed) {
            const auto alive = part.lock();
            if (!alive) return;
            std::erase_if((*alive)->shown_, [closed](const auto& shown) { return shown.get() == closed; });
        });
}

// What the page still shows goes with the window, and reaches the service
// before the program can end.
void PageNotifications::withdraw_all() {
    auto shown = std::move(shown_);
    shown_.clear();
    for (const auto& notification : shown) webkit_notification_close(notification.get());
    if (shown.empty()) return;
    GApplication* application = g_application_get_default();
    if (GDBusConnection* bus = application ? g_application_get_dbus_connection(application) : nullptr)
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace quillora::shell::gtk
