// A page controls everything in a bridge call but the window it runs in and
// the engine's Origin header, and a hostile frame can make even that origin
// anything a web origin can be. Whatever arrives: the reply is JSON, and a
// print window is made only for imprimir, POSTed as JSON by a granted origin
// in the main window, with its document in the window and at its own address.
// Input: method, origin, window label, command and content type, one line
// each (an empty origin or type line: no such header), then the body.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "command_handler.hpp"
#include "fuzz_check.hpp"
#include "main_window.hpp"
#include "quillora/shell/window_document.hpp"
#include "page_access.hpp"
#include "print_command.hpp"
#include "bridge_fuzz_support.hpp"

using namespace quillora;
using quillora::fuzz::granted_origin;
using quillora::fuzz::next_line;
using quillora::fuzz::RecordingBackend;
using quillora::fuzz::require;

namespace {

std::optional<std::string> header_line(std::string_view& input) {
    const auto line = next_line(input);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

// Without a surrogate escape the arguments read as the JSON library reads
// them: whatever way the reading took, the same strings, and nothing from a
// body the library refuses.
void reads_as_the_library(const std::string& body) {
    if (body.find("\\ud") != std::string::npos || body.find("\\uD") != std::string::npos) return;
    const auto decoded = decode_print_arguments(body);
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        require(!decoded.ok(), "a body the JSON library refuses is refused");
        return;
    }
    if (!decoded.ok()) return;
    require(parsed.is_object() && parsed.contains("html") && parsed.contains("nome"), "both members were there");
    require(parsed["html"] == decoded.value().html, "html as the JSON library reads it");
    require(parsed["nome"] == decoded.value().nome, "nome as the JSON library reads it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    shell::BridgeCall call;
    call.method = next_line(input);
    call.origin = header_line(input);
    call.window_label = next_line(input);
    call.command = next_line(input);
    call.content_type = header_line(input);
    call.body = input;
    reads_as_the_library(call.body);

    auto backend = std::make_shared<RecordingBackend>();
    // The specs hold handles to the backend, as windows do; let go of them as the shell does at exit.
    const std::unique_ptr<RecordingBackend, void (*)(RecordingBackend*)> closing(
        backend.get(), [](RecordingBackend* b) { b->built.clear(); });
    PrintWindows print_windows;
    const auto reply = handle_command(call, shell::AppHandle(backend), print_windows);

    const auto parsed = nlohmann::json::parse(reply.json, nullptr, false);
    require(!parsed.is_discarded(), "the reply is JSON");
    require(reply.ok || parsed.is_string(), "a refusal is a text");
    require(reply.ok == !backend->built.empty(), "a window is made exactly when the call succeeds");
    if (!reply.ok) return 0;

    require(parsed.is_null(), "imprimir resolves with null");
    require(call.method == "POST" && call.content_type == "application/json", "only a JSON POST runs");
    require(call.command == print_command && call.window_label == main_window_label,
            "only imprimir, from the main window");
    require(granted_origin(call.origin), "only a granted origin runs a command");
    require(backend->built.size() == 1, "one call, one window");

    const auto& window_spec = backend->built.front();
    const auto arguments = decode_print_arguments(call.body);
    require(arguments.ok(), "a call that ran had readable arguments");
    require(window_spec.label.starts_with("impressao-"), "a print window's label");
    require(window_spec.document == arguments.value().html, "the window shows the document given");
    require(window_spec.address == shell::window_document_address(window_spec.label), "at the window's own address");
    require(window_spec.title == print_window_title(arguments.value().nome), "the window's title comes from nome");
    return 0;
}
