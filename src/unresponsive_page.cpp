#include "unresponsive_page.hpp"

#include "build_config.hpp"

namespace quillora {

shell::UnresponsivePageQuestion unresponsive_page_question() {
    return {std::string(build::product_name), "A página não está respondendo.",
            "Você pode esperar que ela volte a responder ou recarregá-la.", "Esperar", "Recarregar"};
}

}  // namespace quillora
