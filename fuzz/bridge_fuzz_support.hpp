#pragma once

// What both bridge fuzzers share: the shell's side of a call, recorded (no
// toolkit runs inside a fuzzer), their input's lines and the granted origins.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <string_view>

#include "build_config.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::fuzz {

class RecordingBackend final : public shell::detail::Backend {
public:
    std::vector<shell::WindowSpec> built;

    bool queue(std::function<void()>) override { return false; }
    std::unique_ptr<shell::Window> find_window(std::string_view) override { return nullptr; }
    shell::Result<void> build_window(shell::WindowSpec window_spec) override {
        built.push_back(std::move(window_spec));
        return {};
    }
    shell::Opener& opener() override { return opener_; }
    shell::Dialogs& dialogs() override { return dialogs_; }
    shell::Paths& paths() override { return paths_; }
    // The program's only fetch is the update check's, which these never start.
    shell::Result<std::string> fetch_https(const shell::HttpsRequest&) override { std::abort(); }

private:
    struct : shell::Opener {
        shell::Result<void> open_url(const std::string&) override { return shell::Error{"no opener here"}; }
        shell::Result<void> open_path(const std::filesystem::path&) override { return shell::Error{"no opener here"}; }
        std::optional<std::string> content_type(const std::filesystem::path&) override { return std::nullopt; }
    } opener_;
    struct : shell::Dialogs {
        void show(shell::MessageDialog, std::function<void(shell::DialogAnswer)>) override {}
    } dialogs_;
    struct : shell::Paths {
        shell::Result<std::filesystem::path> downloads_folder() override { return shell::Error{"none"}; }
        std::optional<std::filesystem::path> web_data_folder() override { return std::nullopt; }
    } paths_;
};

inline std::string_view next_line(std::string_view& input) {
    const auto end = input.find('\n');
    const auto line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

inline bool granted_origin(const std::optional<std::string>& origin) {
    return origin &&
           (*origin == "quillora://localhost" || *origin == "https://" + std::string(build::service_hosts[0]) ||
            *origin == "https://" + std::string(build::service_hosts[1]));
}

}  // namespace quillora::fuzz
