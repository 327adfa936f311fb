#include "backend.hpp"
#include "runtime_check.hpp"

namespace quillora::shell {
namespace win32 {
namespace {

class PrimaryApplication final : public Application {
public:
    explicit PrimaryApplication(std::shared_ptr<Win32Backend> backend) : backend_(std::move(backend)) {}
    Result<void> run() override { return backend_->run_primary(); }

private:
    std::shared_ptr<Win32Backend> backend_;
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
        // Without the runtime nothing of the program can run: the user is told
        // what to install before any window or request.
        if (!available_runtime_version()) return runtime_missing();
        settings_.configuration = std::move(configuration);
        auto backend = std::make_shared<Win32Backend>(std::move(settings_), GetModuleHandleW(nullptr));
        auto running = backend->claim_instance();
        if (!running) return running.error();
        if (running.value()) return std::unique_ptr<Application>(std::make_unique<SecondStart>());
        return std::unique_ptr<Application>(std::make_unique<PrimaryApplication>(std::move(backend)));
    }

private:
    BackendSettings settings_;
};

}  // namespace
}  // namespace win32

std::unique_ptr<ApplicationBuilder> make_builder() { return std::make_unique<win32::Builder>(); }

}  // namespace quillora::shell
