#include "window_downloads.hpp"

#include "facilities.hpp"
#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* download_state_key = "quillora-download";

struct DownloadState {
    DownloadHooks hooks;
    bool end_reported = false;
};

std::filesystem::path proposed_folder() {
    if (auto folder = user_downloads_folder()) return std::move(*folder);
    return g_get_home_dir();
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, DownloadState& state) {
    const auto placement = state.hooks.requested(DownloadRequest{proposed_folder() / (suggested ? suggested : "")});
    if (!placement) {
        // Cancelled before it has a destination: nothing is written or deleted,
        // and the engine reports it as failed.
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, placement->existing == ExistingDestination::Replace);
    webkit_download_set_destination(download, placement->destination.c_str());
    return TRUE;
}

// The engine reports a failure and then an end; the hook hears one of them.
void report_end(WebKitDownload* download, DownloadState& state, bool success) {
    if (state.end_reported) return;
    state.end_reported = true;
    std::optional<std::filesystem::path> written;
    if (const char* destination = webkit_download_get_destination(download); destination && success)
        written = destination;
    state.hooks.finished(DownloadOutcome{std::move(written), success});
}

}  // namespace

void attach_download(const DownloadHooks& hooks, WebKitDownload* download) {
    // Without hooks the engine's own behaviour holds.
    if (!hooks) return;
    auto* state = new DownloadState{hooks};
    g_object_set_data_full(
        G_OBJECT(download), download_state_key, state,
        +[](gpointer data) { delete static_cast<DownloadState*>(data); });
    connect<gboolean(WebKitDownload*, const gchar*)>(
        download, "decide-destination",
        [state](WebKitDownload* d, const gchar* suggested) { return decide_destination(d, suggested, *state); });
    connect<void(WebKitDownload*, GError*)>(download, "failed",
                                            [state](WebKitDownload* d, GError*) { report_end(d, *state, false); });
    connect<void(WebKitDownload*)>(download, "finished", [state](WebKitDownload* d) { report_end(d, *state, true); });
}

}  // namespace quillora::shell::gtk
