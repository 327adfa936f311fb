#pragma once

#include <string>

#include "quillora/shell/application.hpp"

namespace quillora::shell {

// Where pages call the program: every backend serves this scheme itself.
inline constexpr char bridge_scheme[] = "quillora-ipc";
inline constexpr char bridge_host[] = "localhost";

// window.__QUILLORA_IPC__.invoke for every frame. SchemeRequest: a POST of the
// JSON arguments to quillora-ipc://localhost/<command>. PageMessage: a message
// through the engine's window.chrome.webview, answered by a message carrying
// the call's id (bridge_calls.hpp).
std::string bridge_page_script(const BridgePageTexts& texts, BridgeCarrier carrier);

}  // namespace quillora::shell
