#include "permission_questions.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "quillora/shell/atomic_file.hpp"
#include "quillora/shell/failure_log.hpp"
#include "quillora/shell/window_state.hpp"

namespace quillora {
namespace {

using shell::PermissionAnswer;
using shell::PermissionKind;
using shell::SiteOrigin;

// A file larger than this is no file of ours.
constexpr std::streamsize file_limit = 1 << 20;

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(file_limit) + 1, '\0');
    in.read(text.data(), file_limit + 1);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > static_cast<std::size_t>(file_limit)) return {};
    return text;
}

SitePermissionStore& store_of(const shell::AppHandle& app) {
    static std::unique_ptr<SitePermissionStore> store;
    if (!store) {
        auto folder = app.paths().web_data_folder();
        store = std::make_unique<SitePermissionStore>(folder ? std::optional(*folder / permission_file_name)
                                                             : std::nullopt);
    }
    return *store;
}

using Waiting = std::vector<std::function<void(PermissionAnswer)>>;

// The questions on screen, each with every request that waits for its answer.
std::map<std::pair<SiteOrigin, PermissionKind>, Waiting>& open_questions() {
    static std::map<std::pair<SiteOrigin, PermissionKind>, Waiting> questions;
    return questions;
}

void answer_all(const std::pair<SiteOrigin, PermissionKind>& key, PermissionAnswer answer) {
    auto node = open_questions().extract(key);
    if (node.empty()) return;
    for (auto& waiting : node.mapped()) waiting(answer);
}

void ask(const shell::AppHandle& app, const SiteOrigin& origin, PermissionKind kind,
         std::function<void(PermissionAnswer)> answer) {
    const auto key = std::make_pair(origin, kind);
    auto& questions = open_questions();
    if (auto open = questions.find(key); open != questions.end()) {
        open->second.push_back(std::move(answer));
        return;
    }
    const auto text = permission_question(kind, origin.host);
    if (!text) {
        answer(PermissionAnswer::Deny);
        return;
    }
    questions[key].push_back(std::move(answer));
    shell::MessageDialog dialog{std::string(permission_question_title), *text,
                                shell::DialogKind::Information,         std::string(permission_allow_label),
                                std::string(permission_refuse_label),   shell::DialogAnswer::Declined};
    app.dialogs().show(std::move(dialog), [app, key](shell::DialogAnswer reply) {
        switch (reply) {
            case shell::DialogAnswer::Accepted:
                store_of(app).remember(key.first, key.second, PermissionAnswer::Grant);
                answer_all(key, PermissionAnswer::Grant);
                return;
            case shell::DialogAnswer::Declined:
                store_of(app).remember(key.first, key.second, PermissionAnswer::Deny);
                answer_all(key, PermissionAnswer::Deny);
                return;
            case shell::DialogAnswer::Dismissed:
                // No for the requests that waited, and the next one is asked again.
                answer_all(key, PermissionAnswer::Deny);
                return;
        }
    });
}

}  // namespace

SitePermissionStore::SitePermissionStore(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
    if (!file_) return;
    shell::remove_unfinished_writes(*file_);
    answers_ = parse_remembered_answers(read_text(*file_));
}

void SitePermissionStore::remember(const SiteOrigin& origin, PermissionKind kind, PermissionAnswer answer) {
    remember_answer(answers_, origin, kind, answer);
    save();
}

void SitePermissionStore::forget(const SiteOrigin& origin) {
    if (answers_.erase(origin) == 0) return;
    save();
}

void SitePermissionStore::save() const {
    if (!file_) return;
    // The answers still hold for this run; the next one asks again.
    if (auto written = shell::write_file_atomically(*file_, serialise_remembered_answers(answers_)); !written)
        shell::log_failure("the permission answers were not kept", written.error().description);
}

shell::PermissionHooks make_permission_hooks(shell::AppHandle app) {
    shell::PermissionHooks hooks;
    hooks.request = [app](const shell::PermissionRequest& request, std::function<void(PermissionAnswer)> answer) {
        switch (decide_permission(request, program_tables(), store_of(app).answers())) {
            case PermissionOutcome::Grant: return answer(PermissionAnswer::Grant);
            case PermissionOutcome::Refuse:
            case PermissionOutcome::Deny: return answer(PermissionAnswer::Deny);
            case PermissionOutcome::Ask: return ask(app, *request.origin, request.kind, std::move(answer));
        }
    };
    hooks.state = [app](const shell::PermissionRequest& request) {
        return permission_state(request, program_tables(), store_of(app).answers());
    };
    hooks.forget_label = forget_permissions_label;
    hooks.has_answers = [app](const SiteOrigin& origin) { return store_of(app).answers().contains(origin); };
    hooks.forget = [app](const SiteOrigin& origin) { store_of(app).forget(origin); };
    return hooks;
}

shell::NotificationPermissions notification_permissions(const shell::AppHandle& app) {
    return kept_notification_permissions(store_of(app).answers());
}

}  // namespace quillora
