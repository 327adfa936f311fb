#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillora/shell/application.hpp"
#include "update_manifest.hpp"

namespace quillora {

inline constexpr std::string_view update_notice_title = "Atualização do Quillora";
inline constexpr std::string_view update_accept_label = "Baixar agora";
inline constexpr std::string_view update_decline_label = "Depois";

// The notice's message; the notes paragraph only when the notes show something,
// and then with the notes exactly as received.
std::string update_message(std::string_view offered_version, std::string_view program_version,
                           const std::optional<std::string>& notes);

enum class LinkVerdict { Open, OpenNothing };

// Only an absolute http or https URL with a host goes to the system's default
// handler: any other text could name a local program or a scheme whose
// handler does more than show a page.
LinkVerdict judge_download_link(std::string_view link);

struct UpdateNotice {
    shell::MessageDialog dialog;
    std::optional<std::string> link;  // what "Baixar agora" opens, if anything
};

// From the manifest's body to the notice, or nothing when the body is
// rejected or names no newer version. The link is the manifest's own for the
// system the program runs on ("windows" or "linux"), else the service's page.
std::optional<UpdateNotice> plan_update_notice(std::string_view body, std::string_view program_version,
                                               std::string_view service_origin, std::string_view operating_system);

}  // namespace quillora
