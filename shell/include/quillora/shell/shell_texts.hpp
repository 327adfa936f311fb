#pragma once

// Texts of the shell's own that can reach a page: the body of an unknown
// address on the program's schemes, and why a window the page asked for was
// not made. Every backend gives the same words.

#include <string>
#include <string_view>

namespace quillora::shell::texts {

inline constexpr std::string_view not_found_body = "Página não encontrada";
inline constexpr std::string_view window_needs_label = "uma janela precisa de um rótulo";

inline std::string window_already_open(std::string_view label) {
    return "a janela " + std::string(label) + " já está aberta";
}

inline std::string window_not_made(std::string_view label) {
    return "não foi possível abrir a janela " + std::string(label);
}

}  // namespace quillora::shell::texts
