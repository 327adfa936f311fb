#include "download_box.hpp"

#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr int box_margin = 12;
constexpr int box_width = 300;
constexpr int name_width_chars = 36;

// The theme's in-window notification, rounded all round since nothing it
// hangs from is above it.
constexpr const char* box_style = "frame { border-radius: 6px; }";

void add_box_style(GtkWidget* frame) {
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    if (!gtk_css_provider_load_from_data(provider.get(), box_style, -1, nullptr)) return;
    gtk_style_context_add_provider(gtk_widget_get_style_context(frame), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

std::unique_ptr<DownloadBox> DownloadBox::attach(WindowView& window) {
    if (!window.window_spec.download_activity_text) return nullptr;
    std::unique_ptr<DownloadBox> box(new DownloadBox(window));
    box->build(window.overlay);
    return box;
}

void DownloadBox::build(GtkOverlay* overlay) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    add_box_style(frame);
    gtk_widget_set_halign(frame, GTK_ALIGN_END);
    gtk_widget_set_valign(frame, GTK_ALIGN_END);
    gtk_widget_set_margin_end(frame, box_margin);
    gtk_widget_set_margin_bottom(frame, box_margin);
    gtk_widget_set_size_request(frame, box_width, -1);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // A long name keeps its start and its extension.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), name_width_chars);
    // A name is the service's word: a line break in it stays on the one line.
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar), 0.1);
    atk_object_add_relationship(gtk_widget_get_accessible(bar), ATK_RELATION_LABELLED_BY,
                                gtk_widget_get_accessible(label));
    gtk_box_pack_start(GTK_BOX(column), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), column);
    gtk_widget_show_all(column);

    // Read on request by screen readers, never announced over what the user does.
    atk_object_set_role(gtk_widget_get_accessible(frame), ATK_ROLE_STATUSBAR);
    gtk_widget_set_no_show_all(frame, TRUE);
    gtk_overlay_add_overlay(overlay, frame);
    // Nothing in it to click: the page beneath keeps the pointer.
    gtk_overlay_set_overlay_pass_through(overlay, frame, TRUE);
    frame_ = frame;
    label_ = GTK_LABEL(label);
    bar_ = GTK_PROGRESS_BAR(bar);
}

void DownloadBox::show(const std::optional<DownloadActivity>& activity) {
    if (!activity) {
        gtk_widget_hide(frame_);
        return;
    }
    const std::string text = window_.window_spec.download_activity_text(*activity);
    if (text != gtk_label_get_text(label_)) gtk_label_set_text(label_, text.c_str());
    if (activity->fraction)
        gtk_progress_bar_set_fraction(bar_, *activity->fraction);
    else
        gtk_progress_bar_pulse(bar_);
    gtk_widget_show(frame_);
}

}  // namespace quillora::shell::gtk
