#pragma once

// The main window's download hook: every download is saved, without a
// question, in the Downloads folder under a name of its own, and shown to the
// user once it has landed; a failed one brings one warning.

#include <string>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora {

inline constexpr std::string_view download_failure_message = "Não foi possível salvar o arquivo. Tente de novo.";

shell::MessageDialog download_failure_dialog();

// "Baixando relatorio.pdf… 45 %", "Baixando 3 arquivos…": the percentage only
// while every size is known, rounded down: 100 only once every byte is in.
std::string download_activity_text(const shell::DownloadActivity& activity);

// Each holds its own copy of the handle.
shell::DownloadHooks make_download_hooks(const shell::AppHandle& app);

}  // namespace quillora
