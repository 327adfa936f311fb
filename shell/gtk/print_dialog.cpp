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
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                         log_failure("printing failed", error ? error->message : "unknown error");
                     }),
                     nullptr);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                         g_object_unref(done);
                     }),
                     nullptr);
    webkit_print_operation_print(operation);
}

void on_response(GtkDialog* dialog, gint response, PendingPrint* pending) {
    if (response == GTK_RESPONSE_OK) print_with(pending->operation.get(), GTK_PRINT_UNIX_DIALOG(dialog));
    gtk_widget_destroy(GTK_WIDGET(dialog));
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
    auto* pending = new PendingPrint{GObjectPtr<WebKitPrintOperation>::retain(operation),
                                     GObjectPtr<WebKitWebView>::retain(view)};
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending,
                          +[](gpointer data, GClosure*) { delete static_cast<PendingPrint*>(data); }, GConnectFlags{});
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
                         forget_dialog(static_cast<WebKitWebView*>(data), gone);
                     }),
                     view);
    g_object_set_data(G_OBJECT(view), open_dialog_key, dialog);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

void attach_print_dialog(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(+[](WebKitWebView* v, WebKitPrintOperation* operation, gpointer) {
                         show_print_dialog(v, operation);
                         return TRUE;  // the engine's own dialog would run a nested main loop
                     }),
                     nullptr);
}

}  // namespace quillora::shell::gtk
