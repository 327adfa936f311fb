#include "authentication_texts.hpp"

#include "build_config.hpp"

namespace quillora {

std::string who_asks(const shell::Asker& asker) {
    // A site is known by its host to the user; a proxy by the address in the settings.
    if (asker.kind == shell::AskerKind::Site) return "O site " + asker.host + " pede usuário e senha.";
    return "O proxy " + shell::host_and_port(asker) + " pede usuário e senha.";
}

std::string kept_label(const shell::Asker& asker) {
    const char* kind = asker.kind == shell::AskerKind::Proxy ? ": proxy " : ": site ";
    return std::string(build::product_name) + kind + shell::host_and_port(asker);
}

shell::AuthenticationTexts authentication_texts() {
    return shell::AuthenticationTexts{
        .title = std::string(build::product_name),
        .who_asks = who_asks,
        .not_accepted = "O usuário e a senha não foram aceitos. Confira e tente de novo.",
        .user = "Usuário",
        .password = "Senha",
        .remember = "Lembrar neste computador",
        .cancel = "Cancelar",
        .sign_in = "Entrar",
        .kept_label = kept_label,
        .proxy_trial_address = std::string(build::service_hosts[0]) + ":443",
    };
}

}  // namespace quillora
