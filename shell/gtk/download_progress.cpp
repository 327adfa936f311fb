#include "download_progress.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "download_box.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {
namespace {

// Often enough for a bar that moves, rarely enough to cost nothing.
constexpr guint update_interval_ms = 250;

std::string shown_name(WebKitDownload* download) {
    // Once placed, the name it is saved under; before, the one the service gave.
    if (const char* destination = webkit_download_get_destination(download))
        return std::filesystem::path(destination).filename().string();
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* suggested = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    return suggested ? std::filesystem::path(suggested).filename().string() : std::string();
}

RunningDownload running_download(WebKitDownload* download, DownloadClock::time_point started) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return RunningDownload{shown_name(download), webkit_download_get_received_data_length(download),
                           response ? webkit_uri_response_get_content_length(response) : 0, started};
}

}  // namespace

DownloadProgress::DownloadProgress(const WindowRegistry<WebWindow>& windows, GDBusConnection* connection,
                                   const std::string& application_id)
    : windows_(windows), dock_(connection, application_id) {}

void DownloadProgress::show_in_box(std::string_view label, const std::optional<DownloadActivity>& activity) const {
    if (auto* window = windows_.find(label); window && window->download_box) window->download_box->show(activity);
}

DownloadProgress::~DownloadProgress() {
    if (tick_) g_source_remove(tick_);
    for (auto& followed : followed_) {
        g_signal_handler_disconnect(followed.download.get(), followed.finished_handler);
        g_signal_handler_disconnect(followed.download.get(), followed.failed_handler);
    }
}

void DownloadProgress::follow(const WebWindow& window, WebKitDownload* download) {
    Followed followed{window.label, GObjectPtr<WebKitDownload>::retain(download), DownloadClock::now()};
    followed.finished_handler =
        connect<void(WebKitDownload*)>(download, "finished", [this](WebKitDownload* d) { forget(d); });
    followed.failed_handler =
        connect<void(WebKitDownload*, GError*)>(download, "failed", [this](WebKitDownload* d, GError*) { forget(d); });
    followed_.push_back(std::move(followed));
    if (!tick_) tick_ = g_timeout_add(update_interval_ms, &DownloadProgress::on_tick, this);
}

// The engine reports a failure and then an end: the second finds nothing.
void DownloadProgress::forget(WebKitDownload* download) {
    const auto it =
        std::ranges::find_if(followed_, [download](const Followed& f) { return f.download.get() == download; });
    if (it == followed_.end()) return;
    g_signal_handler_disconnect(download, it->finished_handler);
    g_signal_handler_disconnect(download, it->failed_handler);
    followed_.erase(it);
    update();
    if (followed_.empty() && tick_) {
        g_source_remove(tick_);
        tick_ = 0;
    }
}

gboolean DownloadProgress::on_tick(gpointer self) {
    static_cast<DownloadProgress*>(self)->update();
    return G_SOURCE_CONTINUE;
}

void DownloadProgress::update() {
    const auto now = DownloadClock::now();
    std::vector<RunningDownload> all;
    std::map<std::string, std::vector<RunningDownload>, std::less<>> by_window;
    for (const auto& followed : followed_) {
        auto running = running_download(followed.download.get(), followed.started);
        by_window[followed.window_label].push_back(running);
        all.push_back(std::move(running));
    }

    std::set<std::string, std::less<>> shown;
    for (const auto& [label, running] : by_window) {
        const auto activity = download_activity(running, now);
        if (activity) shown.insert(label);
        show_in_box(label, activity);
    }
    for (const auto& label : boxes_shown_)
        if (!shown.contains(label)) show_in_box(label, std::nullopt);
    boxes_shown_ = std::move(shown);
    dock_.show(download_activity(all, now));
}

}  // namespace quillora::shell::gtk
