#pragma once

#include "web_window.hpp"

namespace quillora::shell::gtk {

// Pages are granted no device and no permission: every request is refused
// without a question, and a page that asks first hears that.
void attach_permission_refusal(WebWindow& window);

}  // namespace quillora::shell::gtk
