#include "print_dialog.hpp"

#include "compat.hpp"
#include "quillora/shell/failure_log.hpp"
#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* open_dialog_key = "quillora-print-dialog";

// One dialog's print operation; freed when the dialog goes, whether it was
// answered or its window was closed under it.
struct PendingPrint {
    GObjectPtr<WebKitPrintOperation> operation;
    GObjectPtr<WebKitWebView> view;
};

void forget_dialog(WebKitWebView* view, GtkWidget* dialog) {
    if (g_object_get_data(G_OBJECT(view), open_dialog_key) == dialog)
        g_object_set_data(G_OBJECT(view), open_dialog_key, nullptr);
}

// The operation prints in the background; it keeps itself alive until done.
void print_with(WebKitPrintOperation* operation, GtkPrintUnixDialog* dialog) {
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(dialog));
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog))
        gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(dialog));
    g_object_ref(operation);
    connect<void(WebKitPrintOperation*, GError*)>(operation, "failed", [](WebKitPrintOperation*, GError* error) {
        log_failure("printing failed", error ? error->message : "unknown error");
    });
    connect<void(WebKitPrintOperation*)>(operation, "finished",
                                         [](WebKitPrintOperation* done) { g_object_unref(done); });
    webkit_print_operation_print(operation);
}

GtkWidget* make_dialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    // Kept above its own window and closed with it, yet never modal.
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        unix_dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                                       GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                                       GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                                       GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
        gtk_print_unix_dialog_set_settings(unix_dialog, settings);
    if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
        gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
    return dialog;
}

}  // namespace

void show_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    // A second request while the dialog is up (a reload, a page calling
    // print again) brings that dialog forward instead of stacking another.
    if (auto* open = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), open_dialog_key))) {
        gtk_window_present(GTK_WINDOW(open));
        return;
    }
    GtkWidget* dialog = make_dialog(view, operation);
    PendingPrint pending{GObjectPtr<WebKitPrintOperation>::retain(operation), GObjectPtr<WebKitWebView>::retain(view)};
    connect<void(GtkDialog*, gint)>(dialog, "response",
                                    [pending = std::move(pending)](GtkDialog* answered, gint response) {
                                        if (response == GTK_RESPONSE_OK)
                                            print_with(pending.operation.get(), GTK_PRINT_UNIX_DIALOG(answered));
                                        gtk_widget_destroy(GTK_WIDGET(answered));
                                    });
    connect<void(GtkWidget*)>(dialog, "destroy", [view](GtkWidget* gone) { forget_dialog(view, gone); });
    g_object_set_data(G_OBJECT(view), open_dialog_key, dialog);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

void attach_print_dialog(WebKitWebView* view) {
    connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
        view, "print", [](WebKitWebView* asking, WebKitPrintOperation* operation) {
            show_print_dialog(asking, operation);
            return TRUE;  // the engine's own dialog would run a nested main loop
        });
}

}  // namespace quillora::shell::gtk
