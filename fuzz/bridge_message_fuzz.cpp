// A page posts whatever it likes through the engine's message channel; only
// the address of the sending document and its window are the engine's. Whatever
// arrives: either nothing is answered (no call of the page side's), or the
// answer is JSON that names the call's id, and a print window is made only
// for imprimir from a granted origin in the main window.
// Input: the sender's address, the window label, one line each, then the message.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "build_config.hpp"
#include "command_handler.hpp"
#include "fuzz_check.hpp"
#include "main_window.hpp"
#include "print_command.hpp"
#include "quillora/shell/bridge_calls.hpp"
#include "bridge_fuzz_support.hpp"

using namespace quillora;
using quillora::fuzz::granted_origin;
using quillora::fuzz::next_line;
using quillora::fuzz::RecordingBackend;
using quillora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source(next_line(input));
    const std::string label(next_line(input));
    // A small limit, so that the fuzzer reaches the arguments that pass it.
    auto message = shell::read_bridge_message(input, 256);
    const auto parsed_message = nlohmann::json::parse(input, nullptr, false);
    if (!message) {
        require(!parsed_message.is_object() || !parsed_message.contains("call") ||
                    !parsed_message["call"].is_number_unsigned(),
                "a message with an id is answered");
        return 0;
    }
    const auto id = message->id;
    const shell::BridgeCall call = shell::bridge_call_of(std::move(*message), source, label);
    require(call.carrier == shell::BridgeCarrier::PageMessage && !call.unknown_host, "a message names no address");
    require(call.body.size() <= 256, "arguments past the limit are dropped");

    auto backend = std::make_shared<RecordingBackend>();
    const std::unique_ptr<RecordingBackend, void (*)(RecordingBackend*)> closing(
        backend.get(), [](RecordingBackend* b) { b->built.clear(); });
    PrintWindows print_windows;
    const auto reply = handle_command(call, shell::AppHandle(backend), print_windows);
    const auto answer = nlohmann::json::parse(shell::bridge_message_answer(id, reply), nullptr, false);
    require(answer.is_object() && answer["answer"] == id && answer["ok"] == reply.ok, "the answer names its call");
    require(reply.ok || answer["value"].is_string(), "a refusal is a text");
    require(reply.ok == !backend->built.empty(), "a window is made exactly when the call succeeds");
    if (!reply.ok) return 0;
    require(call.command == print_command && call.window_label == main_window_label,
            "only imprimir, from the main window");
    require(granted_origin(call.origin), "only a granted origin runs a command");
    return 0;
}
