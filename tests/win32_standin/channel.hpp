// What the test asks of the stand-in, run on the UI thread.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>

namespace standin {
void run_command(const nlohmann::json& command);
void write_exit_report();
// The first time the host reached a point of its start, for the bench: written with
// the exit report beside the process's creation time, on the same clock.
void mark_first(const char* point);
void mark_loaded();
class WebView;
// DownloadStarting as the runtime raises it; the shell's answer goes to `answered`.
void start_download(WebView* view, const nlohmann::json& command, std::function<void(nlohmann::json)> answered);
}  // namespace standin
