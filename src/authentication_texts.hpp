#pragma once

// What the question for a user name and password says.

#include <string>

#include "quillora/shell/authentication.hpp"

namespace quillora {

// "O proxy 127.0.0.1:3128 pede usuário e senha." / "O site www.exemplo.com.br pede usuário e senha."
std::string who_asks(const shell::Asker& asker);

// "Quillora: proxy 127.0.0.1:3128", as the desktop's keyring manager lists the kept pair.
std::string kept_label(const shell::Asker& asker);

shell::AuthenticationTexts authentication_texts();

}  // namespace quillora
