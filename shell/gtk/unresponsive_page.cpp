#include "unresponsive_page.hpp"

#include <string>
#include <utility>

#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {
namespace {

// The engine's own wait for an answer is about three seconds; a page still
// silent this long after the user chose to wait is asked about again.
constexpr guint ask_again_seconds = 10;

constexpr gint wait_response = 1;
constexpr gint reload_response = 2;

bool answering(const WebWindow& window) { return webkit_web_view_get_is_web_process_responsive(window.web_view); }

void stop_asking_again(UnresponsiveQuestion& question) {
    if (question.ask_again) g_source_remove(std::exchange(question.ask_again, 0));
}

void close_question(WebWindow& window) {
    GtkWidget* dialog = std::exchange(window.unresponsive.dialog, nullptr);
    if (!dialog) return;
    gtk_widget_destroy(dialog);
    gtk_widget_set_sensitive(GTK_WIDGET(window.overlay), TRUE);
    // Made insensitive, the view let go of the focus, which the window keeps nowhere;
    // a view parked behind the renderer-lost panel leaves it to the panel.
    if (gtk_widget_is_ancestor(GTK_WIDGET(window.web_view), GTK_WIDGET(window.window)))
        gtk_widget_grab_focus(GTK_WIDGET(window.web_view));
}

// The page as it stands in the history, not an address a hung page may have
// been on its way to.
std::string shown_address(WebKitWebView* view) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

void reload(WebWindow& window) {
    const std::string address = shown_address(window.web_view);
    // Ended through the API, so renderer recovery leaves it alone: neither a
    // restart counted nor its panel.
    webkit_web_view_terminate_web_process(window.web_view);
    // Loaded afresh, not reloaded: the engine's reload would send a form's answer
    // again without a word. The page gets a second history entry instead.
    if (!address.empty()) webkit_web_view_load_uri(window.web_view, address.c_str());
}

void ask(WebWindow& window);

gboolean ask_again(gpointer data) {
    auto& window = *static_cast<WebWindow*>(data);
    window.unresponsive.ask_again = 0;
    if (!answering(window)) ask(window);
    return G_SOURCE_REMOVE;
}

void wait(WebWindow& window) {
    stop_asking_again(window.unresponsive);
    if (!answering(window))
        window.unresponsive.ask_again = g_timeout_add_seconds(ask_again_seconds, ask_again, &window);
}

void ask(WebWindow& window) {
    UnresponsiveQuestion& question = window.unresponsive;
    // Behind the renderer-lost panel there is no page to wait for.
    if (question.dialog || window.recovery->panel_shown()) return;
    const UnresponsivePageQuestion& texts = *window.window_spec.unresponsive_page;
    GtkWidget* dialog = gtk_message_dialog_new(window.window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               "%s", texts.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), texts.title.c_str());
    // Its grab in a group of its own holds no other window; its own window is
    // kept from input below, and its close button still closes it.
    auto group = GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new());
    gtk_window_group_add_window(group.get(), GTK_WINDOW(dialog));
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.reload_label.c_str(), reload_response);
    GtkWidget* wait_button = gtk_dialog_add_button(GTK_DIALOG(dialog), texts.wait_label.c_str(), wait_response);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), wait_response);
    gtk_widget_grab_focus(wait_button);
    // A message dialog is named after its kind, in the toolkit's language.
    AtkObject* accessible = gtk_widget_get_accessible(dialog);
    atk_object_set_name(accessible, texts.message.c_str());
    atk_object_set_description(accessible, texts.detail.c_str());
    // The dialog never outlives the window's entry, which destroys it.
    connect<void(GtkDialog*, gint)>(dialog, "response", [&window](GtkDialog*, gint response) {
        close_question(window);
        if (response == reload_response)
            reload(window);
        else  // Escape and the close button wait, as the default does
            wait(window);
    });
    question.dialog = dialog;
    stop_asking_again(question);
    gtk_widget_set_sensitive(GTK_WIDGET(window.overlay), FALSE);
    gtk_widget_show(dialog);
}

void on_responsiveness_changed(WebWindow& window) {
    if (answering(window)) {
        stop_asking_again(window.unresponsive);
        close_question(window);
    } else if (!window.unresponsive.ask_again) {
        ask(window);
    }
}

}  // namespace

UnresponsiveQuestion::~UnresponsiveQuestion() {
    if (ask_again) g_source_remove(ask_again);
    if (dialog) gtk_widget_destroy(dialog);
}

void attach_unresponsive_page(WebWindow& window) {
    if (!window.window_spec.unresponsive_page) return;
    window.connections.connect<void(WebKitWebView*, GParamSpec*)>(
        window.web_view, "notify::is-web-process-responsive",
        [&window](WebKitWebView*, GParamSpec*) { on_responsiveness_changed(window); });
    // A renderer gone, however, takes its silence with it.
    window.connections.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        window.web_view, "web-process-terminated", [&window](WebKitWebView*, WebKitWebProcessTerminationReason) {
            stop_asking_again(window.unresponsive);
            close_question(window);
        });
}

}  // namespace quillora::shell::gtk
