#pragma once

// The native command imprimir: a page hands over an HTML document and a name,
// and a print window shows the document and raises the print dialog.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillora/shell/application.hpp"

namespace quillora {

inline constexpr std::string_view print_command = "imprimir";

struct PrintArguments {
    std::string html;
    std::string nome;
};

// Reads the call's JSON object: html first, then nome, each a string. A lone
// UTF-16 surrogate, which JavaScript can hold but UTF-8 cannot, becomes U+FFFD.
shell::Result<PrintArguments> decode_print_arguments(std::string_view json);

// nome without its trailing ".pdf" endings; "Imprimir" when nothing is left.
std::string print_window_title(std::string_view nome);

std::string print_window_label(std::uint32_t number);

// Process-wide, from 0, one atomic read-and-add per call.
std::uint32_t take_print_window_number();

// The whole window request: the document is moved into it, served to that
// window alone at an address of its own. The navigation hook is the main window's policy.
shell::WindowSpec print_window_spec(PrintArguments arguments, std::uint32_t number, const shell::AppHandle& app);

// Each print window costs a renderer and its helpers; a page that calls in a
// loop must not open them without end.
inline constexpr std::size_t print_window_limit = 20;
inline constexpr std::string_view too_many_print_windows =
    "comando imprimir recusado: há janelas de impressão demais abertas";

// The print windows still open, as far as the calls can tell. Main thread only.
class PrintWindows {
public:
    bool has_room(const shell::AppHandle& app);
    void opened(std::string label);

private:
    std::vector<std::string> open_;
};

// Runs one call that the grant has let through.
shell::BridgeReply run_print_command(std::string_view json, const shell::AppHandle& app, PrintWindows& windows);

}  // namespace quillora
