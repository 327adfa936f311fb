#include "site_permissions.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

namespace quillora {
namespace {

using nlohmann::json;
using shell::PermissionAnswer;
using shell::PermissionKind;
using shell::PermissionState;

constexpr std::array<std::pair<KeptKind, std::string_view>, 5> kept_kind_names{{
    {KeptKind::Notifications, "notificacoes"},
    {KeptKind::Camera, "camera"},
    {KeptKind::Microphone, "microfone"},
    {KeptKind::Geolocation, "localizacao"},
    {KeptKind::ClipboardRead, "area-de-transferencia"},
}};
constexpr std::string_view granted_text = "permitido";
constexpr std::string_view denied_text = "negado";

std::string_view name_of(KeptKind kind) {
    for (const auto& [k, name] : kept_kind_names)
        if (k == kind) return name;
    return {};
}

std::optional<KeptKind> kind_named(std::string_view name) {
    for (const auto& [kind, n] : kept_kind_names)
        if (n == name) return kind;
    return std::nullopt;
}

std::optional<PermissionAnswer> answer_named(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text == granted_text) return PermissionAnswer::Grant;
    if (text == denied_text) return PermissionAnswer::Deny;
    return std::nullopt;
}

bool is_host_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::uint16_t default_port(std::string_view scheme) {
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return 0;
}

bool is_service_host(std::string_view host, const NavigationTables& tables) {
    return std::find(tables.service_hosts.begin(), tables.service_hosts.end(), host) != tables.service_hosts.end();
}

std::optional<std::string_view> wish_of(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Notifications: return "mostrar notificações";
        case PermissionKind::Camera: return "usar sua câmera";
        case PermissionKind::Microphone: return "usar seu microfone";
        case PermissionKind::CameraAndMicrophone: return "usar sua câmera e seu microfone";
        case PermissionKind::Geolocation: return "saber sua localização";
        case PermissionKind::ClipboardRead: return "ver o que você copiou (a área de transferência)";
        case PermissionKind::ScreenSharing: return "compartilhar sua tela";
        case PermissionKind::PointerLock:
        case PermissionKind::DeviceInfo:
        case PermissionKind::MediaKeys:
        case PermissionKind::WebsiteDataAccess:
        case PermissionKind::Other: break;
    }
    return std::nullopt;
}

// What the user can be asked about is what the question can name.
bool is_askable(PermissionKind kind) { return wish_of(kind).has_value(); }

}  // namespace

std::string origin_text(const shell::SiteOrigin& origin) {
    std::string text = origin.scheme + "://" + origin.host;
    if (origin.port != 0 && origin.port != default_port(origin.scheme)) {
        text += ':';
        text += std::to_string(origin.port);
    }
    return text;
}

std::optional<shell::SiteOrigin> parse_origin(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    const auto scheme = text.substr(0, separator);
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
    auto rest = text.substr(separator + 3);
    std::uint16_t port = 0;
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        const auto digits = rest.substr(colon + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port == 0 ||
            port == default_port(scheme))
            return std::nullopt;
        rest = rest.substr(0, colon);
    }
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), is_host_character)) return std::nullopt;
    return shell::SiteOrigin{std::string(scheme), std::string(rest), port};
}

RememberedAnswers parse_remembered_answers(std::string_view text) {
    RememberedAnswers answers;
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return answers;
    for (const auto& [origin_name, kinds] : document.items()) {
        const auto origin = parse_origin(origin_name);
        if (!origin || !kinds.is_object()) continue;
        KeptAnswers kept;
        for (const auto& [kind_name, value] : kinds.items()) {
            const auto kind = kind_named(kind_name);
            const auto answer = answer_named(value);
            if (kind && answer) kept[*kind] = *answer;
        }
        if (!kept.empty()) answers[*origin] = std::move(kept);
    }
    return answers;
}

std::string serialise_remembered_answers(const RememberedAnswers& answers) {
    json document = json::object();
    for (const auto& [origin, kept] : answers) {
        if (kept.empty()) continue;
        json kinds = json::object();
        for (const auto& [kind, answer] : kept)
            kinds[std::string(name_of(kind))] = answer == PermissionAnswer::Grant ? granted_text : denied_text;
        document[origin_text(origin)] = std::move(kinds);
    }
    return document.dump(2) + "\n";
}

bool may_ask(const shell::PermissionRequest& request, const NavigationTables& tables) {
    if (!is_askable(request.kind) || request.other_site_frame || !request.origin) return false;
    const auto& origin = *request.origin;
    return origin.scheme == "https" && origin.port == 0 && is_service_host(origin.host, tables);
}

std::vector<KeptKind> kept_kinds(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Notifications: return {KeptKind::Notifications};
        case PermissionKind::Camera: return {KeptKind::Camera};
        case PermissionKind::Microphone: return {KeptKind::Microphone};
        case PermissionKind::CameraAndMicrophone: return {KeptKind::Camera, KeptKind::Microphone};
        case PermissionKind::Geolocation: return {KeptKind::Geolocation};
        case PermissionKind::ClipboardRead: return {KeptKind::ClipboardRead};
        case PermissionKind::ScreenSharing:
        case PermissionKind::PointerLock:
        case PermissionKind::DeviceInfo:
        case PermissionKind::MediaKeys:
        case PermissionKind::WebsiteDataAccess:
        case PermissionKind::Other: break;
    }
    return {};
}

PermissionOutcome decide_permission(const shell::PermissionRequest& request, const NavigationTables& tables,
                                    const RememberedAnswers& answers) {
    if (!may_ask(request, tables)) return PermissionOutcome::Refuse;
    const auto kinds = kept_kinds(request.kind);
    if (kinds.empty()) return PermissionOutcome::Ask;
    const auto site = answers.find(*request.origin);
    if (site == answers.end()) return PermissionOutcome::Ask;
    // Both devices at once: a no kept for either is a no; a yes needs both.
    bool all_granted = true;
    for (const auto kind : kinds) {
        const auto kept = site->second.find(kind);
        if (kept == site->second.end()) {
            all_granted = false;
            continue;
        }
        if (kept->second == PermissionAnswer::Deny) return PermissionOutcome::Deny;
    }
    return all_granted ? PermissionOutcome::Grant : PermissionOutcome::Ask;
}

PermissionState permission_state(const shell::PermissionRequest& request, const NavigationTables& tables,
                                 const RememberedAnswers& answers) {
    switch (decide_permission(request, tables, answers)) {
        case PermissionOutcome::Grant: return PermissionState::Granted;
        case PermissionOutcome::Ask: return PermissionState::Prompt;
        case PermissionOutcome::Refuse:
        case PermissionOutcome::Deny: break;
    }
    return PermissionState::Denied;
}

void remember_answer(RememberedAnswers& answers, const shell::SiteOrigin& origin, PermissionKind kind,
                     PermissionAnswer answer) {
    const auto kinds = kept_kinds(kind);
    if (kinds.empty()) return;
    auto& kept = answers[origin];
    for (const auto k : kinds) kept[k] = answer;
}

shell::NotificationPermissions kept_notification_permissions(const RememberedAnswers& answers) {
    shell::NotificationPermissions permissions;
    for (const auto& [origin, kept] : answers) {
        const auto it = kept.find(KeptKind::Notifications);
        if (it == kept.end()) continue;
        (it->second == PermissionAnswer::Grant ? permissions.allowed : permissions.denied).push_back(origin);
    }
    return permissions;
}

std::optional<std::string> permission_question(PermissionKind kind, std::string_view host) {
    const auto wish = wish_of(kind);
    if (!wish) return std::nullopt;
    // Appended piece by piece: GCC 12 at -O3 sees overlaps in literal + string.
    std::string text(host);
    text += " quer ";
    text += *wish;
    text += '.';
    if (!kept_kinds(kind).empty()) {
        text += "\n\nA resposta fica guardada. Para mudá-la, clique na página com o botão direito e escolha “";
        text += forget_permissions_label;
        text += "”.";
    }
    return text;
}

}  // namespace quillora
