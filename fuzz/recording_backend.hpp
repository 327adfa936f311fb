#pragma once

// The shell's side of a bridge call, recorded: no toolkit runs inside a fuzzer.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace quillora::fuzz
