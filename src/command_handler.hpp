#pragma once

#include "quillora/shell/application.hpp"

namespace quillora {

// Every call that pages make through the command bridge comes here.
shell::BridgeReply handle_command(const shell::BridgeCall& call, const shell::AppHandle& app);

}  // namespace quillora
