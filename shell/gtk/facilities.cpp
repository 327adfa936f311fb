#include "facilities.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "gobject_ptr.hpp"
#include "engine_workarounds.hpp"
#include "quillora/shell/user_folders.hpp"

namespace quillora::shell::gtk {
namespace {

GtkMessageType message_type(DialogKind kind) {
    switch (kind) {
        case DialogKind::Warning: return GTK_MESSAGE_WARNING;
        case DialogKind::Information: break;
    }
    return GTK_MESSAGE_INFO;
}

Result<void> launch_default(const char* uri) {
    GErrorPtr error;
    auto context =
        GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(gdk_display_get_default()));
    for (const char* name : engine_variables_set_by_us())
        g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(context.get()), name);
    if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context.get()), error.out()))
        return Error{error.message()};
    return {};
}

}  // namespace

Result<void> GtkOpener::open_url(const std::string& url) { return launch_default(url.c_str()); }

Result<void> GtkOpener::open_path(const std::filesystem::path& path) {
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    gchar* uri = g_file_get_uri(file.get());
    auto result = launch_default(uri);
    g_free(uri);
    return result;
}

// The same lookup that picks the default application: by name and content.
std::optional<std::string> GtkOpener::content_type(const std::filesystem::path& path) {
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    auto info = GObjectPtr<GFileInfo>::adopt(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) return std::nullopt;
    gchar* mime = g_content_type_get_mime_type(type);
    if (!mime) return std::nullopt;
    std::string out(mime);
    g_free(mime);
    return out;
}

void GtkDialogs::show(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) {
    const bool two_buttons = !dialog.accept_label.empty() || !dialog.decline_label.empty();
    GtkWidget* widget =
        gtk_message_dialog_new(nullptr, GtkDialogFlags{}, message_type(dialog.kind),
                               two_buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    if (two_buttons) {
        GtkWidget* decline =
            gtk_dialog_add_button(GTK_DIALOG(widget), dialog.decline_label.c_str(), GTK_RESPONSE_REJECT);
        GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(widget), dialog.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
        const bool decline_first = dialog.default_answer != DialogAnswer::Accepted;
        gtk_dialog_set_default_response(GTK_DIALOG(widget), decline_first ? GTK_RESPONSE_REJECT : GTK_RESPONSE_ACCEPT);
        gtk_widget_grab_focus(decline_first ? decline : accept);
    }
    connect<void(GtkDialog*, gint)>(widget, "response",
                                    [on_answer = std::move(on_answer)](GtkDialog* d, gint response) {
                                        // Escape and the window's close button are neither button's answer.
                                        const auto answer = response == GTK_RESPONSE_ACCEPT   ? DialogAnswer::Accepted
                                                            : response == GTK_RESPONSE_REJECT ? DialogAnswer::Declined
                                                                                              : DialogAnswer::Dismissed;
                                        gtk_widget_destroy(GTK_WIDGET(d));
                                        if (on_answer) on_answer(answer);
                                    });
    gtk_widget_show(widget);
    gtk_window_present(GTK_WINDOW(widget));
}

std::optional<std::filesystem::path> user_downloads_folder() {
    // The user may have moved it since the last download.
    g_reload_user_special_dirs_cache();
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!folder) return std::nullopt;
    // A folder that cannot be made stays named: the download then fails
    // there, and the user hears of it.
    if (auto to_make = user_folder_to_make(folder, g_get_home_dir()))
        (void)g_mkdir_with_parents(to_make->c_str(), static_cast<int>(user_folder_mode));
    return std::filesystem::path(folder);
}

Result<std::filesystem::path> GtkPaths::downloads_folder() {
    if (auto folder = user_downloads_folder()) return std::move(*folder);
    return Error{"the Downloads folder is not set"};
}

}  // namespace quillora::shell::gtk
