#include "file_chooser.hpp"

#include <string>
#include <vector>

#include "page_script.hpp"
#include "quillora/shell/file_filter.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* field_world = "quillora-file-fields";
constexpr const char* field_handler = "fileField";
// A report older than this is of another activation.
constexpr gint64 report_lifetime_us = 5 * G_USEC_PER_SEC;

// Activating a file field (a click, a key, its label, a script's click())
// dispatches a click on it before the engine asks for a chooser; the request
// itself does not say which field it is for. Listened for first, in the
// capture phase, in a world of its own that pages cannot reach.
constexpr const char* field_script = R"js((() => {
  addEventListener("click", (event) => {
    const field = event.composedPath()[0];
    if (!(field instanceof HTMLInputElement) || field.type !== "file") return;
    window.webkit.messageHandlers.fileField.postMessage({accept: field.accept || "", multiple: field.multiple});
  }, true);
})();)js";

std::string string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text = jsc_string(value);
    if (value) g_object_unref(value);
    return text;
}

bool boolean_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const bool yes = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    return yes;
}

GtkFileFilter* make_filter(const std::string& name, const FileFilter& filter) {
    GtkFileFilter* made = gtk_file_filter_new();
    gtk_file_filter_set_name(made, name.c_str());
    for (const auto& type : filter.mime_types) gtk_file_filter_add_mime_type(made, type.c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(made, pattern.c_str());
    return made;
}

void on_response(GtkNativeDialog* dialog, gint response, WebKitFileChooserRequest* request) {
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        std::vector<const gchar*> paths;
        for (GSList* file = files; file; file = file->next) paths.push_back(static_cast<const gchar*>(file->data));
        paths.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, paths.data());
        g_slist_free_full(files, g_free);
    } else {
        webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    g_object_unref(dialog);
}

}  // namespace

std::unique_ptr<FileChooser> FileChooser::attach(WindowView& window) {
    if (!window.window_spec.file_chooser) return nullptr;
    std::unique_ptr<FileChooser> chooser(new FileChooser(window));
    FileChooser* self = chooser.get();
    auto& c = chooser->connections_;
    add_page_script(window.web_view, c, field_world, field_handler, field_script, [self](JSCValue* value) {
        if (!jsc_value_is_object(value)) return;
        self->field_ =
            FieldReport{string_property(value, "accept"), boolean_property(value, "multiple"), g_get_monotonic_time()};
    });
    c.connect<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(
        window.web_view, "run-file-chooser", [self](WebKitWebView*, WebKitFileChooserRequest* request) {
            self->run(request);
            return TRUE;
        });
    return chooser;
}

void FileChooser::run(WebKitFileChooserRequest* request) {
    const FileChooserTexts& texts = *window_.window_spec.file_chooser;
    const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
    std::vector<std::string> engine_types;
    if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
        for (; *types; ++types) engine_types.emplace_back(*types);
    std::string accept;
    if (field_ && field_->multiple == multiple && g_get_monotonic_time() - field_->when < report_lifetime_us)
        accept = field_->accept;
    field_.reset();
    const FileFilter filter = file_field_filter(accept, engine_types);

    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(multiple ? texts.choose_several.c_str() : texts.choose_one.c_str(), window_.window,
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (!filter.empty()) {
        // What the field asks for first; every file a choice away, as accept is a hint.
        GtkFileFilter* accepted = make_filter(texts.accepted_files, filter);
        gtk_file_chooser_add_filter(chooser, accepted);
        gtk_file_chooser_add_filter(chooser, make_filter(texts.all_files, FileFilter{{}, {"*"}}));
        gtk_file_chooser_set_filter(chooser, accepted);
    }
    if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request); selected && *selected)
        gtk_file_chooser_select_filename(chooser, *selected);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(request));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quillora::shell::gtk
