#pragma once

#include "quillora/shell/application.hpp"

namespace quillora {

// The question every window asks when its page stops answering.
shell::UnresponsivePageQuestion unresponsive_page_question();

}  // namespace quillora
