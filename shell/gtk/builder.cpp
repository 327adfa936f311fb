#include <curl/curl.h>

#include "backend.hpp"
#include "quillora/shell/backend_builder.hpp"

namespace quillora::shell {
namespace gtk {
namespace {

class Builder final : public detail::SettingsBuilder {
public:
    Result<std::unique_ptr<Application>> build(AppConfiguration configuration) override {
        settings_.configuration = std::move(configuration);
        auto backend = std::make_shared<GtkBackend>(std::move(settings_));
        auto remote = backend->register_instance();
        if (!remote) return remote.error();
        if (remote.value()) {
            backend->hand_over_to_primary();
            return std::unique_ptr<Application>(std::make_unique<detail::SecondStart>());
        }
        return std::unique_ptr<Application>(
            std::make_unique<detail::PrimaryApplication<GtkBackend>>(std::move(backend)));
    }
};

}  // namespace
}  // namespace gtk

std::unique_ptr<ApplicationBuilder> make_builder() {
    // libcurl's global set-up is not safe to race with other threads: done
    // before any worker exists. Failing it fails each fetch, which is silent.
    (void)curl_global_init(CURL_GLOBAL_DEFAULT);
    return std::make_unique<gtk::Builder>();
}

}  // namespace quillora::shell
