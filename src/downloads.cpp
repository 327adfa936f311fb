#include "downloads.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include "build_config.hpp"
#include "download_name.hpp"
#include "download_opening.hpp"
#include "quillora/shell/atomic_file.hpp"

namespace quillora {
namespace {

// Taken when the entry itself has metadata: a link counts, dangling or not,
// so the engine never writes through one. Any failure to read counts as free.
PathState probe_path(const std::filesystem::path& path) {
    std::error_code error;
    (void)std::filesystem::symlink_status(path, error);
    return error ? PathState::Free : PathState::Taken;
}

// Holds the name a download has been given until the engine writes there.
enum class Reservation { Made, AlreadyTaken, Impossible };

Reservation reserve_path(const std::filesystem::path& path) {
    // Made here or not at all, so two downloads at the same moment can never
    // both be handed this name.
    switch (shell::create_new_file(path)) {
        case shell::NewFile::Made: return Reservation::Made;
        case shell::NewFile::AlreadyThere: return Reservation::AlreadyTaken;
        case shell::NewFile::Failed: break;
    }
    return probe_path(path) == PathState::Taken ? Reservation::AlreadyTaken : Reservation::Impossible;
}

std::optional<shell::DownloadPlacement> place(const shell::AppHandle& app, const shell::DownloadRequest& request) {
    const std::string name = download_file_name(request.proposed);
    const auto folder = download_folder(app.paths().downloads_folder(), request.proposed);
    // Each lost race means another program has just taken that name, so the
    // next choice lies further on; the bound only guards against one that
    // keeps making and removing files.
    for (int attempt = 0; attempt < last_download_number; ++attempt) {
        const auto choice = choose_download_destination(folder, name, probe_path);
        // Every name taken: the download may not write over the user's file,
        // so it stops before writing and ends with the warning.
        if (choice.kind == DestinationKind::AllTaken) return std::nullopt;
        switch (reserve_path(choice.path)) {
            case Reservation::Made: return shell::DownloadPlacement{choice.path, shell::ExistingDestination::Replace};
            case Reservation::Impossible:  // the engine cannot write there either, and will say so
                return shell::DownloadPlacement{choice.path, shell::ExistingDestination::Keep};
            case Reservation::AlreadyTaken: break;
        }
    }
    return std::nullopt;
}

void show_failure(const shell::AppHandle& app) {
    (void)app.queue([app] { app.dialogs().show(download_failure_dialog(), nullptr); });
}

void open_saved(const shell::AppHandle& app, const std::filesystem::path& written) {
    auto& opener = app.opener();
    const auto type = opener.content_type(written);
    if (what_to_open(type) == OpenAfterDownload::File) {
        (void)opener.open_path(written);
        return;
    }
    const auto folder = written.parent_path();
    (void)opener.open_path(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace

shell::MessageDialog download_failure_dialog() {
    return shell::MessageDialog{
        std::string(build::product_name), std::string(download_failure_message), shell::DialogKind::Warning, {}, {}};
}

std::string download_activity_text(const shell::DownloadActivity& activity) {
    std::string text = "Baixando ";
    // Appended piece by piece: GCC 12's optimiser takes " " + a temporary for an overlapping copy.
    if (activity.count > 1) {
        text += std::to_string(activity.count);
        text += " arquivos";
    } else
        text += activity.name.empty() ? std::string(default_download_name) : activity.name;
    text += "…";
    if (activity.fraction) {
        const double fraction = *activity.fraction >= 0 ? std::min(*activity.fraction, 1.0) : 0.0;
        text += ' ';
        text += std::to_string(static_cast<int>(std::floor(fraction * 100)));
        text += " %";
    }
    return text;
}

shell::DownloadHooks make_download_hooks(const shell::AppHandle& app) {
    shell::DownloadHooks hooks;
    hooks.requested = [app](const shell::DownloadRequest& request) { return place(app, request); };
    hooks.finished = [app](const shell::DownloadOutcome& outcome) {
        if (!outcome.success)
            show_failure(app);
        else if (outcome.written)
            open_saved(app, *outcome.written);
    };
    return hooks;
}

}  // namespace quillora
