#include <curl/curl.h>

#include "backend.hpp"

namespace quillora::shell {
namespace gtk {
namespace {

class PrimaryApplication final : public Application {
public:
    explicit PrimaryApplication(std::shared_ptr<GtkBackend> backend) : backend_(std::move(backend)) {}
    Result<void> run() override { return backend_->run_primary(); }

private:
    std::shared_ptr<GtkBackend> backend_;
};

// Another instance runs already: it has been told, and this one ends.
class SecondStart final : public Application {
public:
    Result<void> run() override { return {}; }
};

class Builder final : public ApplicationBuilder {
public:
    ApplicationBuilder& single_instance(SingleInstanceSettings settings) override {
        settings_.single_instance = std::move(settings);
        return *this;
    }
    ApplicationBuilder& window_state(WindowStateSettings settings) override {
        settings_.window_state = std::move(settings);
        return *this;
    }
    ApplicationBuilder& command_handler(CommandHandler handler) override {
        settings_.command_handler = std::move(handler);
        return *this;
    }
    ApplicationBuilder& setup(SetupStep step) override {
        settings_.setup = std::move(step);
        return *this;
    }

    Result<std::unique_ptr<Application>> build(AppConfiguration configuration) override {
        settings_.configuration = std::move(configuration);
        auto backend = std::make_shared<GtkBackend>(std::move(settings_));
        auto remote = backend->register_instance();
        if (!remote) return remote.error();
        if (remote.value()) {
            backend->hand_over_to_primary();
            return std::unique_ptr<Application>(std::make_unique<SecondStart>());
        }
        return std::unique_ptr<Application>(std::make_unique<PrimaryApplication>(std::move(backend)));
    }

private:
    BackendSettings settings_;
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
