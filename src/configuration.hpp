#pragma once

#include "quillora/shell/application.hpp"

namespace quillora {

// Everything the program is built with, as the shell wants it.
shell::AppConfiguration build_time_configuration();

}  // namespace quillora
