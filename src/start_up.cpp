#include "start_up.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "build_config.hpp"
#include "command_handler.hpp"
#include "configuration.hpp"
#include "main_window.hpp"

namespace quillora {
namespace {

// Detached workers (the update check) may still be running: end without
// running destructors under their feet.
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

shell::AppConfiguration materialise_configuration() {
    std::optional<shell::AppConfiguration> configuration;
    std::thread([&] { configuration = build_time_configuration(); }).join();
    return std::move(*configuration);
}

}  // namespace

void on_second_start(const shell::AppHandle& app, std::vector<std::string>, std::string) {
    const auto window = app.find_window(main_window_label);
    if (!window) return;
    // Each step is tried even when the one before it failed.
    (void)window->unminimise();
    (void)window->show();
    (void)window->focus();
}

void start_up() {
    auto builder = shell::make_builder();
    builder->single_instance({on_second_start})
        .window_state({std::string(build::application_id), ".window-state.json"})
        .command_handler(make_command_handler())
        .setup(set_up_main_window);

    auto application = builder->build(materialise_configuration());
    if (!application) {
        std::fprintf(stderr, "erro ao abrir o Quillora: %s\n", application.error().description.c_str());
        end_process(1);
    }
    const auto ran = application.value()->run();
    if (!ran) {
        std::fprintf(stderr, "%s\n", ran.error().description.c_str());
        end_process(1);
    }
    end_process(0);
}

}  // namespace quillora
