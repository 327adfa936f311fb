#include "update_notice.hpp"

#include <memory>

#include <curl/curl.h>

#include "quillora/shell/ascii.hpp"
#include "unicode_text.hpp"
#include "version_key.hpp"

namespace quillora {
namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
    const std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(owned.get());
}

}  // namespace

std::string update_message(std::string_view offered_version, std::string_view program_version,
                           const std::optional<std::string>& notes) {
    std::string message = "Há uma versão nova do programa Quillora (";
    message += offered_version;
    message += "). Você está com a ";
    message += program_version;
    message += ".\n\nBaixe e instale por cima: seus dados continuam no sistema.";
    if (notes && has_visible_text(*notes)) {
        message += "\n\nNovidades: ";
        message += *notes;
    }
    return message;
}

LinkVerdict judge_download_link(std::string_view link) {
    // The parser takes a C string: a NUL would hide the rest from it.
    if (link.empty() || link.find('\0') != std::string_view::npos) return LinkVerdict::OpenNothing;
    const std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(link).c_str(), 0) != CURLUE_OK)
        return LinkVerdict::OpenNothing;
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    const auto host = url_part(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return LinkVerdict::OpenNothing;
    if (const auto name = shell::ascii_lowered(*scheme); name != "https" && name != "http")
        return LinkVerdict::OpenNothing;
    return LinkVerdict::Open;
}

std::optional<UpdateNotice> plan_update_notice(std::string_view body, std::string_view program_version,
                                               std::string_view service_origin) {
    auto reading = read_update_manifest(body);
    auto* manifest = std::get_if<UpdateManifest>(&reading);
    if (!manifest) return std::nullopt;
    if (compare_offered_version(manifest->versao, program_version) != VersionOrder::Newer) return std::nullopt;

    std::string link = manifest->windows ? *manifest->windows : std::string(service_origin) + "/baixar";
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
