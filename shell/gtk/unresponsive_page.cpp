#include "unresponsive_page.hpp"

#include <string>
#include <utility>

#include "process_recovery.hpp"

namespace quillora::shell::gtk {
namespace {

// The engine's own wait for an answer is about three seconds; a page still
// silent this long after the user chose to wait is asked about again.
constexpr guint ask_again_seconds = 10;

constexpr gint wait_response = 1;
constexpr gint reload_response = 2;

// The page as it stands in the history, not an address a hung page may have
// been on its way to.
std::string shown_address(WebKitWebView* view) {
    WebKitBackForwardListItem* item =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

}  // namespace

std::unique_ptr<UnresponsivePage> UnresponsivePage::attach(WindowView& window, const ProcessRecovery& recovery) {
    if (!window.window_spec.unresponsive_page) return nullptr;
    std::unique_ptr<UnresponsivePage> page(new UnresponsivePage(window, recovery));
    UnresponsivePage* self = page.get();
    auto& c = page->connections_;
    c.connect<void(WebKitWebView*, GParamSpec*)>(
        window.web_view, "notify::is-web-process-responsive",
        [self](WebKitWebView*, GParamSpec*) { self->responsiveness_changed(); });
    // A renderer gone, however, takes its silence with it.
    c.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        window.web_view, "web-process-terminated", [self](WebKitWebView*, WebKitWebProcessTerminationReason) {
            self->stop_asking_again();
            self->close_question();
        });
    return page;
}

UnresponsivePage::~UnresponsivePage() {
    stop_asking_again();
    if (dialog_) gtk_widget_destroy(std::exchange(dialog_, nullptr));
}

bool UnresponsivePage::answering() const { return webkit_web_view_get_is_web_process_responsive(window_.web_view); }

void UnresponsivePage::stop_asking_again() {
    if (ask_again_) g_source_remove(std::exchange(ask_again_, 0));
}

void UnresponsivePage::close_question() {
    GtkWidget* dialog = std::exchange(dialog_, nullptr);
    if (!dialog) return;
    gtk_widget_destroy(dialog);
    gtk_widget_set_sensitive(GTK_WIDGET(window_.overlay), TRUE);
    // Made insensitive, the view let go of the focus, which the window keeps nowhere;
    // a view parked behind the renderer-lost panel leaves it to the panel.
    if (gtk_widget_is_ancestor(GTK_WIDGET(window_.web_view), GTK_WIDGET(window_.window)))
        gtk_widget_grab_focus(GTK_WIDGET(window_.web_view));
}

void UnresponsivePage::reload() {
    WebKitWebView* view = window_.web_view;
    const std::string address = shown_address(view);
    // Ended through the API, so renderer recovery leaves it alone: neither a
    // restart counted nor its panel.
    webkit_web_view_terminate_web_process(view);
    // Loaded afresh, not reloaded: the engine's reload would send a form's answer
    // again without a word. The page gets a second history entry instead.
    if (!address.empty()) webkit_web_view_load_uri(view, address.c_str());
}

void UnresponsivePage::wait() {
    stop_asking_again();
    if (answering()) return;
    ask_again_ = g_timeout_add_seconds(
        ask_again_seconds,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<UnresponsivePage*>(data);
            self->ask_again_ = 0;
            if (!self->answering()) self->ask();
            return G_SOURCE_REMOVE;
        },
        this);
}

void UnresponsivePage::ask() {
    // Behind the renderer-lost panel there is no page to wait for.
    if (dialog_ || recovery_.panel_shown()) return;
    const UnresponsivePageQuestion& texts = *window_.window_spec.unresponsive_page;
    GtkWidget* dialog = gtk_message_dialog_new(window_.window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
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
    // The dialog never outlives this part, which destroys it.
    connect<void(GtkDialog*, gint)>(dialog, "response", [this](GtkDialog*, gint response) {
        close_question();
        if (response == reload_response)
            reload();
        else  // Escape and the close button wait, as the default does
            wait();
    });
    dialog_ = dialog;
    stop_asking_again();
    gtk_widget_set_sensitive(GTK_WIDGET(window_.overlay), FALSE);
    gtk_widget_show(dialog);
}

void UnresponsivePage::responsiveness_changed() {
    if (answering()) {
        stop_asking_again();
        close_question();
    } else if (!ask_again_) {
        ask();
    }
}

}  // namespace quillora::shell::gtk
