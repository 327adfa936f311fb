#include "start_failure.hpp"

#include <cstdio>

#include "build_config.hpp"

namespace quillora {

std::string start_failure_detail(std::uint32_t error) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error));
    return std::string("O WebView2 não iniciou (erro ") + code + ").";
}

shell::StartFailureTexts start_failure_texts() {
    shell::StartFailureTexts texts;
    texts.title = std::string(build::product_name);
    texts.message = "O Quillora não conseguiu abrir.";
    texts.detail = start_failure_detail;
    texts.retry_label = "Tentar de novo";
    texts.reset_label = "Redefinir os dados de navegação";
    texts.close_label = "Fechar";
    texts.reset_question =
        "Os dados de navegação do Quillora serão redefinidos. O serviço vai pedir que você entre de novo.";
    texts.reset_confirm_label = "Redefinir";
    texts.reset_cancel_label = "Cancelar";
    return texts;
}

}  // namespace quillora
