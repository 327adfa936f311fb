#pragma once

// The native command imprimir: a page hands over an HTML document and a name,
// and a print window shows the document and raises the print dialog.

#include <cstdint>
#include <string>
#include <string_view>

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

// RFC 4648 section 4: standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// "data:text/html;charset=utf-8;base64," and the document's UTF-8 bytes.
std::string print_document_address(std::string_view html);

std::string print_window_label(std::uint32_t number);

// Process-wide, from 0, one atomic read-and-add per call.
std::uint32_t take_print_window_number();

// The whole window request. The navigation hook is the main window's policy.
shell::WindowSpec print_window_spec(PrintArguments arguments, std::string address, std::uint32_t number,
                                    const shell::AppHandle& app);

// Runs one call that the grant has let through.
shell::BridgeReply run_print_command(std::string_view json, const shell::AppHandle& app);

}  // namespace quillora
