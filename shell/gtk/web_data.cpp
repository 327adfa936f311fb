#include "web_data.hpp"

#include <glib.h>

#include "quillora/shell/failure_log.hpp"
#include "quillora/shell/atomic_file.hpp"
#include "web_data_checks.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* cookie_file_name = "cookies.sqlite";
constexpr const char* zoom_file_name = "zoom";

Result<void> prepare_folders(const std::filesystem::path& data, const std::filesystem::path& cache) {
    if (auto ready = prepare_private_folder(data); !ready) return ready;
    if (auto ready = prepare_private_folder(cache); !ready) return ready;
    const auto cookies = data / cookie_file_name;
    switch (check_database(cookies)) {
        case DatabaseCheck::sound: return {};
        case DatabaseCheck::unreadable: return Error{"cannot open " + cookies.string()};
        case DatabaseCheck::damaged:
            // The cookies are lost either way; a fresh database keeps the next ones.
            log_failure("a damaged cookie database was set aside", cookies.string());
            return set_aside(cookies);
    }
    return {};
}

}  // namespace

WebData prepare_web_data(const std::string& folder_name) {
    const auto data = std::filesystem::path(g_get_user_data_dir()) / folder_name;
    const auto cache = std::filesystem::path(g_get_user_cache_dir()) / folder_name;
    if (auto ready = prepare_folders(data, cache); !ready) {
        log_failure("the web data stays in memory this run", ready.error().description);
        return {GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral()), {}};
    }
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 (data / cookie_file_name).c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    const auto zoom_file = data / zoom_file_name;
    remove_unfinished_writes(zoom_file);
    return {std::move(manager), zoom_file};
}

}  // namespace quillora::shell::gtk
