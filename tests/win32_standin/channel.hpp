// What the test asks of the stand-in, run on the UI thread.
#pragma once

#include <nlohmann/json.hpp>

namespace standin {
void run_command(const nlohmann::json& command);
void write_exit_report();
}  // namespace standin
