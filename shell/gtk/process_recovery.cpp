#include "process_recovery.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend.hpp"
#include "gobject_ptr.hpp"
#include "quillora/shell/renderer_restarts.hpp"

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
        case WEBKIT_WEB_PROCESS_CRASHED:
            return RendererEnd::Crashed;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return RendererEnd::OutOfMemory;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return RendererEnd::EndedOnPurpose;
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

void load_restart_address(WebWindow& window) {
    if (const auto& address = window.window_spec.restart_address)
        webkit_web_view_load_uri(window.web_view, address->c_str());
}

void retry(GtkBackend& backend, const std::string& label) {
    WebWindow* window = backend.window_entry(label);
    if (!window || !window->recovery.panel) return;
    RecoveryState& recovery = window->recovery;
    gtk_widget_destroy(recovery.panel);
    recovery.panel = nullptr;
    gtk_box_pack_end(window->content, GTK_WIDGET(window->web_view), TRUE, TRUE, 0);
    recovery.parked_view = {};
    recovery.restarts.clear();  // the user asked: a fresh allowance
    gtk_widget_show(GTK_WIDGET(window->web_view));
    load_restart_address(*window);
    gtk_widget_grab_focus(GTK_WIDGET(window->web_view));
}

void show_panel(WebWindow& window, RecoveryState& recovery) {
    if (!window.window_spec.renderer_lost || recovery.panel) return;
    add_panel_style();
    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 22);
    gtk_style_context_add_class(gtk_widget_get_style_context(panel), panel_class);
    gtk_widget_set_valign(panel, GTK_ALIGN_FILL);
    GtkWidget* text = gtk_label_new(window.window_spec.renderer_lost->text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 48);
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    gtk_widget_set_vexpand(text, TRUE);
    gtk_widget_set_valign(text, GTK_ALIGN_END);
    GtkWidget* button = gtk_button_new_with_label(window.window_spec.renderer_lost->retry_label.c_str());
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(button, TRUE);
    gtk_widget_set_valign(button, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(panel), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(panel), button, TRUE, TRUE, 0);
    connect<void(GtkButton*)>(button, "clicked", [backend = window.backend, label = window.label](GtkButton*) {
        retry(*backend, label);
    });

    recovery.parked_view = GObjectPtr<WebKitWebView>::retain(window.web_view);
    gtk_container_remove(GTK_CONTAINER(window.content), GTK_WIDGET(window.web_view));
    gtk_box_pack_end(window.content, panel, TRUE, TRUE, 0);
    recovery.panel = panel;
    gtk_widget_show_all(panel);
    gtk_widget_grab_focus(button);
}

struct PendingRestart {
    GtkBackend* backend;
    std::string label;
    // Whether the renderer that is still running must go first.
    bool fresh_renderer;
};

gboolean restart(gpointer data) {
    const auto& pending = *static_cast<PendingRestart*>(data);
    WebWindow* window = pending.backend->window_entry(pending.label);
    if (!window || window->recovery.panel || !window->window_spec.restart_address) return G_SOURCE_REMOVE;
    // A renderer that outlived its network process may still be taking in the
    // loss, and then drops loads given to it meanwhile without a word. A new
    // one starts clean. Its end comes back as ended on purpose: no restart counted.
    if (pending.fresh_renderer) webkit_web_view_terminate_web_process(window->web_view);
    load_restart_address(*window);
    return G_SOURCE_REMOVE;
}

void recover(WebWindow& window, RendererEnd end, bool fresh_renderer) {
    RecoveryState& recovery = window.recovery;
    const auto now = RendererClock::now();
    switch (decide_renderer_restart(end, recovery.restarts, now)) {
        case RendererAnswer::Restart:
            recovery.restarts.push_back(now);
            // Not from inside the engine's own handling of the loss.
            g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, restart,
                            new PendingRestart{window.backend, window.label, fresh_renderer},
                            +[](gpointer data) { delete static_cast<PendingRestart*>(data); });
            return;
        case RendererAnswer::GiveUp:
            show_panel(window, recovery);
            return;
        case RendererAnswer::LeaveAlone:
            return;
    }
}

}  // namespace

void recover_from_lost_engine_process(WebWindow& window) {
    // Behind the panel the user decides when to try again.
    if (window.recovery.panel) return;
    recover(window, RendererEnd::Crashed, true);
}

void attach_process_recovery(WebWindow& window) {
    window.connections.connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        window.web_view, "web-process-terminated",
        [&window](WebKitWebView*, WebKitWebProcessTerminationReason reason) { recover(window, end_of(reason), false); });
}

}  // namespace quillora::shell::gtk
