#pragma once

// What every backend's builder shares: it keeps what the program registers,
// and its build() makes the backend from that. For backends only.

#include <memory>
#include <optional>
#include <utility>

#include "quillora/shell/application.hpp"

namespace quillora::shell::detail {

struct BackendSettings {
    AppConfiguration configuration;
    std::optional<SingleInstanceSettings> single_instance;
    std::optional<WindowStateSettings> window_state;
    CommandHandler command_handler;
    SetupStep setup;
};

class SettingsBuilder : public ApplicationBuilder {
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

protected:
    BackendSettings settings_;
};

// The instance that runs the program: its backend's loop.
template <class RunningBackend>
class PrimaryApplication final : public Application {
public:
    explicit PrimaryApplication(std::shared_ptr<RunningBackend> backend) : backend_(std::move(backend)) {}
    Result<void> run() override { return backend_->run_primary(); }

private:
    std::shared_ptr<RunningBackend> backend_;
};

// Another instance runs already: it has been told, and this one ends.
class SecondStart final : public Application {
public:
    Result<void> run() override { return {}; }
};

}  // namespace quillora::shell::detail
