#pragma once

#include <string>

#include "quillora/shell/application.hpp"

namespace quillora::shell {

// Where pages call the program: every backend serves this scheme itself.
inline constexpr char bridge_scheme[] = "quillora-ipc";
inline constexpr char bridge_host[] = "localhost";

// window.__QUILLORA_IPC__.invoke for every frame: a POST of the JSON
// arguments to quillora-ipc://localhost/<command>.
std::string bridge_page_script(const BridgePageTexts& texts);

}  // namespace quillora::shell
