#pragma once

#include <cstdint>
#include <string>

#include "quillora/shell/application.hpp"

namespace quillora {

// What a start says when the web engine cannot be started, and the ways out it offers.
shell::StartFailureTexts start_failure_texts();

// The engine's error as support reads it: "O WebView2 não iniciou (erro 0x8007139F)."
std::string start_failure_detail(std::uint32_t error);

}  // namespace quillora
