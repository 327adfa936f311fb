#pragma once

#include <string>
#include <vector>

#include "quillora/shell/application.hpp"

namespace quillora {

// Assembles the application, runs it, and ends the process with its status.
[[noreturn]] void start_up();

// A later start of the program reached this one: bring the main window forward.
void on_second_start(const shell::AppHandle& app, std::vector<std::string> arguments, std::string working_directory);

}  // namespace quillora
