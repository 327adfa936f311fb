#pragma once

// Which page may ask the user for what, and the answers kept per site. Pure
// decisions over plain values; the file and the question live elsewhere.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "navigation_policy.hpp"
#include "quillora/shell/permissions.hpp"

namespace quillora {

enum class PermissionOutcome {
    Refuse,  // without a question, and nothing kept
    Grant,   // a kept yes
    Deny,    // a kept no
    Ask,
};

// What an answer is kept for. Camera and microphone asked together are kept
// as one answer for each; screen sharing is asked every time.
enum class KeptKind { Notifications, Camera, Microphone, Geolocation, ClipboardRead };

using KeptAnswers = std::map<KeptKind, shell::PermissionAnswer>;
using RememberedAnswers = std::map<shell::SiteOrigin, KeptAnswers>;

// "https://www.quillora.com.br", with ":port" only where it is not the scheme's own.
std::string origin_text(const shell::SiteOrigin& origin);
// The same form back, lower-case only; anything with a path, user or odd port is none.
std::optional<shell::SiteOrigin> parse_origin(std::string_view text);

// One JSON object: origin -> {kind name: "permitido" | "negado"}. A file that
// does not parse, or is not an object, reads as empty; an origin, kind or
// answer this program does not know is dropped, so the next write leaves it out.
RememberedAnswers parse_remembered_answers(std::string_view text);
std::string serialise_remembered_answers(const RememberedAnswers& answers);

// Only a top-level https page of the service, on the scheme's own port, asks;
// and only for a kind the user can be asked about in plain words.
bool may_ask(const shell::PermissionRequest& request, const NavigationTables& tables);

std::vector<KeptKind> kept_kinds(shell::PermissionKind kind);

PermissionOutcome decide_permission(const shell::PermissionRequest& request, const NavigationTables& tables,
                                    const RememberedAnswers& answers);

// What a page that asks first is told: the kept answer, "prompt" where the
// user would be asked, "denied" for what is always refused.
shell::PermissionState permission_state(const shell::PermissionRequest& request, const NavigationTables& tables,
                                        const RememberedAnswers& answers);

// Keeps the answer for each kind the request stands for (none for screen sharing).
void remember_answer(RememberedAnswers& answers, const shell::SiteOrigin& origin, shell::PermissionKind kind,
                     shell::PermissionAnswer answer);

// The origins whose notifications are kept as allowed and as denied.
shell::NotificationPermissions kept_notification_permissions(const RememberedAnswers& answers);

// "www.quillora.com.br quer mostrar notificações.", and where the answer is
// kept, how to take it back. None for a kind that is never asked.
std::optional<std::string> permission_question(shell::PermissionKind kind, std::string_view host);

inline constexpr std::string_view permission_question_title = "Quillora";
inline constexpr std::string_view permission_allow_label = "Permitir";
inline constexpr std::string_view permission_refuse_label = "Não permitir";
inline constexpr std::string_view forget_permissions_label = "Redefinir permissões do site";

}  // namespace quillora
