#include "main_window.hpp"

#include "build_config.hpp"
#include "connection_loss.hpp"
#include "downloads.hpp"
#include "navigation_policy.hpp"
#include "permission_questions.hpp"
#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/json_text.hpp"
#include "unresponsive_page.hpp"
#include "update_check.hpp"

namespace quillora {
namespace {

constexpr std::string_view first_page = "/index.html";
// The opening screen's own no-connection state, for when no page can be shown at all.
constexpr std::string_view no_connection_text =
    "Sem conexão com a internet. O Quillora precisa da internet para abrir. Confira a rede e tente de novo.";
constexpr std::string_view retry_label = "Tentar de novo";

shell::FindBarTexts find_bar_texts() {
    return {"Procurar na página", "Resultado anterior", "Próximo resultado",
            "Fechar a busca",     "Nenhum resultado",   find_position_text};
}

shell::FileChooserTexts file_chooser_texts() {
    return {"Escolher arquivo", "Escolher arquivos", "Arquivos aceitos", "Todos os arquivos"};
}

}  // namespace

std::string find_position_text(const shell::FindPosition& position) {
    const std::string total = (position.more ? "mais de " : "") + std::to_string(position.total);
    return std::to_string(position.current) + " de " + total;
}

std::string desktop_identity_script(std::string_view version, std::string_view system) {
    return "window.__QUILLORA_DESKTOP__ = Object.freeze({ versao: " + shell::json_string(version) +
           ", sistema: " + shell::json_string(system) + " });";
}

shell::Result<void> set_up_main_window(const shell::AppHandle& app) {
    shell::WindowSpec window_spec;
    window_spec.label = main_window_label;
    window_spec.address = shell::builtin_page_address(first_page);
    window_spec.restart_address = window_spec.address;
    window_spec.title = build::product_name;
    window_spec.inner_size = {1280, 820};
    window_spec.minimum_size = shell::Size{900, 600};
    window_spec.zoom_shortcuts = true;
    window_spec.link_status = true;
    window_spec.browser_keys = shell::BrowserKeys::Browsing;
    window_spec.find_bar = find_bar_texts();
    window_spec.file_chooser = file_chooser_texts();
    window_spec.keep_zoom = true;
    window_spec.desktop_notifications = true;
    window_spec.top_frame_scripts.push_back(desktop_identity_script(build::version, build::operating_system));
    window_spec.navigation = make_navigation_hook(app);
    window_spec.new_window = make_new_window_hook(app);
    window_spec.downloads = make_download_hooks(app);
    window_spec.download_activity_text = download_activity_text;
    window_spec.load_failed = make_load_failed_hook();
    window_spec.top_frame_answer_limit_seconds = service_answer_limit_seconds;
    window_spec.renderer_lost = shell::RendererLostPanel{std::string(no_connection_text), std::string(retry_label)};
    window_spec.unresponsive_page = unresponsive_page_question();
    window_spec.permissions = make_permission_hooks(app);

    if (auto built = app.build_window(std::move(window_spec)); !built) return built.error();
    return start_update_check(app);
}

}  // namespace quillora
