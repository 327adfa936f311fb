#pragma once

#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// The DWORD of this name under Software\Policies\Quillora\Desktop, where Group
// Policy (the templates in packaging/windows/policies) or an administrator's
// own tools put it, per machine and per user. A value of another type counts
// as not set.
PolicySetting read_policy_setting(std::string_view name);

}  // namespace quillora::shell::win32
