#include "update_notice.hpp"

#include "quillora/shell/url.hpp"
#include "quillora/shell/unicode_text.hpp"
#include "version_key.hpp"

namespace quillora {
namespace {

// A space, a control character or a NUL would be read differently by each
// handler down the line; none belongs in a link.
bool has_unsafe_byte(std::string_view link) {
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// A web address read as a browser reads it: any run of slashes after the
// scheme leads to the host.
std::optional<shell::Url> web_address(std::string_view link) {
    const auto colon = link.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view rest = link.substr(colon + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    return shell::split_url(std::string(link.substr(0, colon)) + "://" + std::string(rest));
}

}  // namespace

std::string update_message(std::string_view offered_version, std::string_view program_version,
                           const std::optional<std::string>& notes) {
    std::string message = "Há uma versão nova do programa Quillora (";
    message += offered_version;
    message += "). Você está com a ";
    message += program_version;
    message += ".\n\nBaixe e instale por cima: seus dados continuam no sistema.";
    if (notes && shell::has_visible_text(*notes)) {
        message += "\n\nNovidades: ";
        message += *notes;
    }
    return message;
}

LinkVerdict judge_download_link(std::string_view link) {
    if (link.empty() || has_unsafe_byte(link)) return LinkVerdict::OpenNothing;
    const auto url = web_address(link);
    if (!url || (url->scheme != "https" && url->scheme != "http")) return LinkVerdict::OpenNothing;
    if (!url->host || url->host->empty()) return LinkVerdict::OpenNothing;
    return LinkVerdict::Open;
}

std::optional<UpdateNotice> plan_update_notice(std::string_view body, std::string_view program_version,
                                               std::string_view service_origin, std::string_view operating_system) {
    auto reading = read_update_manifest(body);
    auto* manifest = std::get_if<UpdateManifest>(&reading);
    if (!manifest) return std::nullopt;
    if (compare_offered_version(manifest->versao, program_version) != VersionOrder::Newer) return std::nullopt;

    // The Windows installer is no use to a Linux program, nor the other way round.
    const auto& own = operating_system == "windows" ? manifest->windows : manifest->linux_link;
    std::string link = own ? *own : std::string(service_origin) + "/baixar";
    UpdateNotice notice;
    notice.dialog.title = update_notice_title;
    notice.dialog.message = update_message(manifest->versao, program_version, manifest->notas);
    notice.dialog.kind = shell::DialogKind::Information;
    notice.dialog.accept_label = update_accept_label;
    notice.dialog.decline_label = update_decline_label;
    if (judge_download_link(link) == LinkVerdict::Open) notice.link = std::move(link);
    return notice;
}

}  // namespace quillora
