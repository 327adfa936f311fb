#pragma once

#include "print_command.hpp"
#include "quillora/shell/application.hpp"

namespace quillora {

// Every call that pages make through the command bridge comes here.
shell::BridgeReply handle_command(const shell::BridgeCall& call, const shell::AppHandle& app,
                                  PrintWindows& print_windows);

// handle_command with the program's one record of open print windows.
shell::CommandHandler make_command_handler();

// How the page words a call that fails before it comes here.
shell::BridgePageTexts bridge_page_texts();

}  // namespace quillora
