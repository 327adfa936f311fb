#include "link_status.hpp"

#include <algorithm>

namespace quillora::shell::gtk {
namespace {

constexpr int margin = 4;
// Room for the pointer beside the box before it moves away.
constexpr int clearance = 24;
constexpr double share_of_view = 0.5;  // of the view's width, at most
constexpr int fewest_characters = 24;

constexpr const char* style = R"(
.quillora-link-status {
  background-color: rgba(248, 249, 250, 0.97);
  color: #202124;
  border: 1px solid #c4c7c5;
  border-radius: 4px;
  padding: 2px 6px;
  font-size: 0.9em;
})";

void add_style(GtkWidget* widget) {
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), style, -1, nullptr);
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(context, "quillora-link-status");
}

// How many characters fit in the share of the view the box may take.
int characters_that_fit(GtkWidget* view, GtkLabel* label) {
    PangoContext* pango = gtk_widget_get_pango_context(GTK_WIDGET(label));
    PangoFontMetrics* metrics = pango_context_get_metrics(pango, nullptr, nullptr);
    const int char_width = std::max(1, pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    const auto fit = static_cast<int>(gtk_widget_get_allocated_width(view) * share_of_view / char_width);
    return std::max(fit, fewest_characters);
}

}  // namespace

std::unique_ptr<LinkStatus> LinkStatus::attach(WindowView& window) {
    if (!window.window_spec.link_status) return nullptr;
    std::unique_ptr<LinkStatus> status(new LinkStatus(window));
    status->build();
    return status;
}

void LinkStatus::build() {
    GtkWidget* label = gtk_label_new(nullptr);
    label_ = GTK_LABEL(label);
    gtk_label_set_single_line_mode(label_, TRUE);
    // Both the site and the file it names stay readable.
    gtk_label_set_ellipsize(label_, PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    box_ = box;
    add_style(box);
    gtk_container_add(GTK_CONTAINER(box), label);
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    gtk_widget_set_valign(box, GTK_ALIGN_END);
    gtk_widget_set_margin_start(box, margin);
    gtk_widget_set_margin_end(box, margin);
    gtk_widget_set_margin_bottom(box, margin);
    gtk_widget_show(label);
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_overlay_add_overlay(window_.overlay, box);
    // The pointer goes through to the page beneath.
    gtk_overlay_set_overlay_pass_through(window_.overlay, box, TRUE);

    auto& c = connections_;
    WebKitWebView* view = window_.web_view;
    c.connect<void(WebKitWebView*, WebKitHitTestResult*, guint)>(
        view, "mouse-target-changed", [this](WebKitWebView*, WebKitHitTestResult* hit, guint) { show_link(hit); });
    c.connect<gboolean(GtkWidget*, GdkEventMotion*)>(view, "motion-notify-event",
                                                     [this](GtkWidget*, GdkEventMotion* event) {
                                                         if (gtk_widget_get_visible(box_)) place(event->x, event->y);
                                                         return FALSE;
                                                     });
    c.connect<gboolean(GtkWidget*, GdkEventCrossing*)>(view, "leave-notify-event",
                                                       [this](GtkWidget*, GdkEventCrossing*) {
                                                           gtk_widget_hide(box_);
                                                           return FALSE;
                                                       });
    c.connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                     [this](WebKitWebView*, WebKitLoadEvent event) {
                                                         if (event == WEBKIT_LOAD_COMMITTED) gtk_widget_hide(box_);
                                                     });
}

// Moves the box to the right when the pointer, at (x, y) in the view, is over
// or beside where it stands on the left; and back once the pointer has gone.
void LinkStatus::place(double x, double y) {
    GtkWidget* view = GTK_WIDGET(window_.web_view);
    GtkOverlay* overlay = window_.overlay;
    int ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(overlay), static_cast<int>(x), static_cast<int>(y), &ox,
                                          &oy))
        return;
    GtkRequisition size{};
    gtk_widget_get_preferred_size(box_, nullptr, &size);
    const int left_edge = margin + size.width + clearance;
    const int top_edge = gtk_widget_get_allocated_height(GTK_WIDGET(overlay)) - margin - size.height - clearance;
    const bool near = ox <= left_edge && oy >= top_edge;
    gtk_widget_set_halign(box_, near ? GTK_ALIGN_END : GTK_ALIGN_START);
}

void LinkStatus::place_at_pointer() {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_.web_view));
    if (!window) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    double x = 0, y = 0;
    gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
    place(x, y);
}

void LinkStatus::show_link(WebKitHitTestResult* hit) {
    const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    if (!uri || !*uri) {
        gtk_widget_hide(box_);
        return;
    }
    // The whole address stays the label's text, for screen readers too; Pango
    // leaves out its middle, whole characters at a time, where it does not fit.
    gtk_label_set_max_width_chars(label_, characters_that_fit(GTK_WIDGET(window_.web_view), label_));
    gtk_label_set_text(label_, uri);
    // Shown first: a hidden widget asks for no room, and the placing needs its size.
    gtk_widget_show(box_);
    place_at_pointer();
}

}  // namespace quillora::shell::gtk
