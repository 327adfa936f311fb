#include "command_handler.hpp"

#include <memory>

#include "page_access.hpp"

namespace quillora {
namespace {

using Reply = shell::BridgeReply;

Reply unknown_command(const std::string& command) { return Reply::refusal("comando " + command + " desconhecido"); }

}  // namespace

shell::BridgePageTexts bridge_page_texts() {
    return {{"comando ", ": argumentos inválidos: "}, {"comando ", ": "}, "esta página não tem canal com o Quillora"};
}

shell::BridgeReply handle_command(const shell::BridgeCall& call, const shell::AppHandle& app,
                                  PrintWindows& print_windows) {
    const std::string& command = call.command;
    if (call.unknown_host) return unknown_command(command);
    // Images and frames load with GET; a form can POST, with an Origin, but
    // never with a JSON body type. Only a script's fetch gets past here.
    if (call.carrier == shell::BridgeCarrier::SchemeRequest) {
        if (call.method != "POST") return Reply::refusal("comando " + command + " recusado: a chamada não é um POST");
        if (call.content_type != shell::bridge_body_type)
            return Reply::refusal("comando " + command + " recusado: o corpo não é JSON");
    }
    if (!call.origin) return Reply::refusal("comando " + command + " recusado: a chamada não tem origem");

    switch (judge_page_access(page_access_grant(), command, call.window_label, classify_origin(*call.origin))) {
        case Access::UnknownCommand: return unknown_command(command);
        case Access::Refused: return Reply::refusal("comando " + command + " não permitido nesta página");
        case Access::Allowed: break;
    }
    if (call.body_too_large)
        return Reply::refusal("comando " + command + " recusado: os argumentos passam de " +
                              std::to_string(shell::bridge_body_limit >> 20) + " MB");
    if (command == print_command) return run_print_command(call.body, app, print_windows);
    return unknown_command(command);
}

shell::CommandHandler make_command_handler() {
    return
        [print_windows = std::make_shared<PrintWindows>()](const shell::BridgeCall& call, const shell::AppHandle& app) {
            return handle_command(call, app, *print_windows);
        };
}

}  // namespace quillora
