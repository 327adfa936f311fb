#include "command_handler.hpp"

#include <nlohmann/json.hpp>

namespace quillora {

shell::BridgeReply handle_command(const shell::BridgeCall& call, const shell::AppHandle&) {
    const std::string text = "comando " + call.command + " não permitido";
    return {false, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace quillora
