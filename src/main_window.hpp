#pragma once

#include <string>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora {

inline constexpr std::string_view main_window_label = "principal";

// The script that gives every top-level page of the main window
// window.__QUILLORA_DESKTOP__.
std::string desktop_identity_script(std::string_view version, std::string_view system);

// The find bar's count: "3 de 12".
std::string find_position_text(const shell::FindPosition& position);

// Runs once when the event loop is ready: makes the main window.
shell::Result<void> set_up_main_window(const shell::AppHandle& app);

}  // namespace quillora
