#pragma once

// What the desktop offers the program: opening addresses and files, its
// message dialogs, its folders.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

class GtkOpener final : public Opener {
public:
    Result<void> open_url(const std::string& url) override;
    Result<void> open_path(const std::filesystem::path& path) override;
    std::optional<std::string> content_type(const std::filesystem::path& path) override;
};

class GtkDialogs final : public Dialogs {
public:
    void show(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) override;
};

class GtkPaths final : public EnginePaths {
public:
    Result<std::filesystem::path> downloads_folder() override;
};

// The user's Downloads folder as the desktop names it now, made when it is not
// there yet; none when unset.
std::optional<std::filesystem::path> user_downloads_folder();

}  // namespace quillora::shell::gtk
