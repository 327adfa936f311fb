#include "process_recovery.hpp"

#include <optional>
#include <string>
#include <utility>

namespace quillora::shell::gtk {
namespace {

constexpr const char* panel_class = "quillora-renderer-lost";

// The opening screen's colours, so that the panel reads as its no-connection state.
constexpr const char* panel_css = R"CSS(
.quillora-renderer-lost { background-color: #0B1F4D; }
.quillora-renderer-lost label { color: #dbe3f0; font-size: 15px; }
.quillora-renderer-lost button { background-image: none; background-color: #D99A21; color: #0B1F4D;
  font-weight: 700; border: none; border-radius: 10px; padding: 10px 22px; box-shadow: none; }
)CSS";

RendererEnd end_of(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return RendererEnd::Crashed;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return RendererEnd::OutOfMemory;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return RendererEnd::EndedOnPurpose;
    }
    return RendererEnd::Crashed;
}

void add_panel_style() {
    static bool added = false;
    if (added) return;
    added = true;
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), panel_css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A restart waiting for the engine to be done with the loss.
struct Later {
    std::weak_ptr<ProcessRecovery*> part;
    bool fresh_renderer;
};

}  // namespace

std::unique_ptr<ProcessRecovery> ProcessRecovery::attach(WindowView& window) {
    std::unique_ptr<ProcessRecovery> recovery(new ProcessRecovery(window));
    ProcessRecovery* self = recovery.get();
    recovery->connections_.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        window.web_view, "web-process-terminated",
        [self](WebKitWebView*, WebKitWebProcessTerminationReason reason) { self->recover(end_of(reason), false); });
    return recovery;
}

void ProcessRecovery::load_restart_address() {
    if (const auto& address = window_.window_spec.restart_address)
        webkit_web_view_load_uri(window_.web_view, address->c_str());
}

void ProcessRecovery::retry() {
    if (!panel_) return;
    gtk_widget_destroy(std::exchange(panel_, nullptr));
    gtk_box_pack_end(window_.content, GTK_WIDGET(window_.web_view), TRUE, TRUE, 0);
    parked_view_ = {};
    restarts_.clear();  // the user asked: a fresh allowance
    gtk_widget_show(GTK_WIDGET(window_.web_view));
    load_restart_address();
    gtk_widget_grab_focus(GTK_WIDGET(window_.web_view));
}

void ProcessRecovery::show_panel() {
    if (!window_.window_spec.renderer_lost || panel_) return;
    add_panel_style();
    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 22);
    gtk_style_context_add_class(gtk_widget_get_style_context(panel), panel_class);
    gtk_widget_set_valign(panel, GTK_ALIGN_FILL);
    GtkWidget* text = gtk_label_new(window_.window_spec.renderer_lost->text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 48);
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    gtk_widget_set_vexpand(text, TRUE);
    gtk_widget_set_valign(text, GTK_ALIGN_END);
    GtkWidget* button = gtk_button_new_with_label(window_.window_spec.renderer_lost->retry_label.c_str());
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(button, TRUE);
    gtk_widget_set_valign(button, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(panel), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(panel), button, TRUE, TRUE, 0);
    // The button goes with the panel, which the retry destroys.
    connect<void(GtkButton*)>(button, "clicked", [part = std::weak_ptr<ProcessRecovery*>(self_)](GtkButton*) {
        if (const auto alive = part.lock()) (*alive)->retry();
    });

    parked_view_ = GObjectPtr<WebKitWebView>::retain(window_.web_view);
    gtk_container_remove(GTK_CONTAINER(window_.content), GTK_WIDGET(window_.web_view));
    gtk_box_pack_end(window_.content, panel, TRUE, TRUE, 0);
    panel_ = panel;
    gtk_widget_show_all(panel);
    gtk_widget_grab_focus(button);
}

void ProcessRecovery::restart(bool fresh_renderer) {
    if (panel_ || !window_.window_spec.restart_address) return;
    // A renderer that outlived its network process may still be taking in the
    // loss, and then drops loads given to it meanwhile without a word. A new
    // one starts clean. Its end comes back as ended on purpose: no restart counted.
    if (fresh_renderer) webkit_web_view_terminate_web_process(window_.web_view);
    load_restart_address();
}

void ProcessRecovery::recover(RendererEnd end, bool fresh_renderer) {
    const auto now = RendererClock::now();
    switch (decide_renderer_restart(end, restarts_, now)) {
        case RendererAnswer::Restart:
            restarts_.push_back(now);
            // Not from inside the engine's own handling of the loss.
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                +[](gpointer data) -> gboolean {
                    const auto& later = *static_cast<Later*>(data);
                    if (const auto alive = later.part.lock()) (*alive)->restart(later.fresh_renderer);
                    return G_SOURCE_REMOVE;
                },
                new Later{self_, fresh_renderer}, +[](gpointer data) { delete static_cast<Later*>(data); });
            return;
        case RendererAnswer::GiveUp: show_panel(); return;
        case RendererAnswer::LeaveAlone: return;
    }
}

void ProcessRecovery::lost_engine_process() {
    // Behind the panel the user decides when to try again.
    if (panel_) return;
    recover(RendererEnd::Crashed, true);
}

}  // namespace quillora::shell::gtk
