#include "backend.hpp"
#include "quillora/shell/backend_builder.hpp"
#include "runtime_check.hpp"

namespace quillora::shell {
namespace win32 {
namespace {

class Builder final : public detail::SettingsBuilder {
public:
    Result<std::unique_ptr<Application>> build(AppConfiguration configuration) override {
        // Without the runtime nothing of the program can run: the user is told
        // what to install before any window or request.
        if (!available_runtime_version()) return runtime_missing();
        settings_.configuration = std::move(configuration);
        auto backend = std::make_shared<Win32Backend>(std::move(settings_), GetModuleHandleW(nullptr));
        auto running = backend->claim_instance();
        if (!running) return running.error();
        if (running.value()) return std::unique_ptr<Application>(std::make_unique<detail::SecondStart>());
        return std::unique_ptr<Application>(
            std::make_unique<detail::PrimaryApplication<Win32Backend>>(std::move(backend)));
    }
};

}  // namespace
}  // namespace win32

std::unique_ptr<ApplicationBuilder> make_builder() { return std::make_unique<win32::Builder>(); }

}  // namespace quillora::shell
