#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

class Win32Opener final : public Opener {
public:
    Result<void> open_url(const std::string& url) override;
    // A program, script or shortcut is shown selected in its folder, never run.
    Result<void> open_path(const std::filesystem::path& path) override;
    std::optional<std::string> content_type(const std::filesystem::path& path) override;
};

// Whether opening this file could run code: Windows' own list of dangerous
// types, and the types that run whatever the system's list says.
bool runs_when_opened(const std::filesystem::path& path);

// Hands a task to the main thread; false once the loop has ended.
using MainThreadPost = std::function<bool(std::function<void()>)>;

class Win32Dialogs final : public Dialogs {
public:
    // Given once the application can take tasks; an answer that comes after
    // the loop has ended goes nowhere.
    void answer_through(MainThreadPost post) { post_ = std::move(post); }
    // Each dialog runs on a thread of its own, so the main loop goes on.
    void show(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) override;

private:
    MainThreadPost post_;
};

class Win32Paths final : public EnginePaths {
public:
    Result<std::filesystem::path> downloads_folder() override;
};

// A known folder (FOLDERID_...), made when missing.
Result<std::filesystem::path> known_folder(const GUID& id, const char* name);

}  // namespace quillora::shell::win32
