#pragma once

// The user's say over what pages ask for: the question, and the answers kept
// in the web data folder.

#include <filesystem>
#include <optional>

#include "quillora/shell/application.hpp"
#include "site_permissions.hpp"

namespace quillora {

inline constexpr std::string_view permission_file_name = "permissoes.json";

// The kept answers of this run: read once, written whole (atomically) after
// every change. Without a file (the web data kept in memory) they last the run.
class SitePermissionStore {
public:
    explicit SitePermissionStore(std::optional<std::filesystem::path> file);
    const RememberedAnswers& answers() const { return answers_; }
    void remember(const shell::SiteOrigin& origin, shell::PermissionKind kind, shell::PermissionAnswer answer);
    void forget(const shell::SiteOrigin& origin);

private:
    void save() const;
    std::optional<std::filesystem::path> file_;
    RememberedAnswers answers_;
};

// The main window's hooks. Main thread only.
shell::PermissionHooks make_permission_hooks(shell::AppHandle app);

// For the engine's renderers, from the same store as the hooks.
shell::NotificationPermissions notification_permissions(const shell::AppHandle& app);

}  // namespace quillora
