#include "configuration.hpp"

#include <cstdlib>

#include "authentication_texts.hpp"
#include "build_config.hpp"
#include "command_handler.hpp"
#include "embedded.hpp"
#include "permission_questions.hpp"
#include "spelling_languages.hpp"
#include "start_failure.hpp"

namespace quillora {

shell::AppConfiguration build_time_configuration() {
    shell::AppConfiguration configuration;
    configuration.product_name = build::product_name;
    configuration.application_id = build::application_id;
    const auto pages = embedded::builtin_pages();
    configuration.builtin_pages.assign(pages.begin(), pages.end());
    const auto icons = embedded::window_icons();
    configuration.icons.assign(icons.begin(), icons.end());
    configuration.bridge_page_texts = bridge_page_texts();
    configuration.spelling_languages =
        spelling_languages(locale_names([](const char* name) { return std::getenv(name); }));
    configuration.notification_permissions = notification_permissions;
    configuration.authentication = authentication_texts();
    configuration.start_failure = start_failure_texts();
    return configuration;
}

}  // namespace quillora
