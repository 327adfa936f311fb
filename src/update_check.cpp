#include "update_check.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "build_config.hpp"
#include "update_notice.hpp"
#include "update_policy.hpp"

namespace quillora {
namespace {

constexpr std::string_view manifest_path = "/desktop/versao.json";

// Main thread. The dialogs answer on the main thread, which is also where
// the opener must be used, so the callback opens the link directly.
void show_update_notice(const shell::AppHandle& app, UpdateNotice notice) {
    app.dialogs().show(std::move(notice.dialog), [app, link = std::move(notice.link)](shell::DialogAnswer answer) {
        if (answer != shell::DialogAnswer::Accepted || !link) return;
        (void)app.opener().open_url(*link);  // a failed hand-off shows nothing
    });
}

// Owns everything it uses; shares nothing but the queued task, which carries
// the notice and its own copy of the handle by value.
void check_for_update(shell::AppHandle app) noexcept {
    // The check's failures are silent by design, whatever they are, and none
    // of them may reach the rest of the program.
    try {
        shell::HttpsRequest request;
        request.url = std::string(build::service_origin) + std::string(manifest_path);
        const auto body = app.fetch_https(request);
        if (!body) return;
        auto notice = plan_update_notice(body.value(), build::version, build::service_origin, build::operating_system);
        if (!notice) return;
        // Refused once the loop has ended: the notice is dropped.
        (void)app.queue([app, notice = std::move(*notice)]() mutable { show_update_notice(app, std::move(notice)); });
    } catch (...) {}
}

}  // namespace

shell::Result<void> start_update_check(const shell::AppHandle& app) {
    if (update_check_policy(app.policy_setting(disable_update_check_policy)) == UpdateCheckPolicy::TurnedOff) return {};
    try {
        // Never joined: the process ends with _Exit, under a running worker too.
        std::thread(check_for_update, app).detach();
    } catch (const std::system_error& e) {
        return shell::Error{std::string("cannot start the update check: ") + e.what()};
    }
    return {};
}

}  // namespace quillora
