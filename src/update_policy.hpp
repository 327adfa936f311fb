#pragma once

#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora {

// The administrators' setting that turns the update check off, for users who
// cannot install updates themselves (the templates are in
// packaging/windows/policies).
inline constexpr std::string_view disable_update_check_policy = "DisableUpdateCheck";

enum class UpdateCheckPolicy { Runs, TurnedOff };

// The machine's value decides wherever it is set, as Group Policy's computer
// settings win over the user's; the user's only where the machine has none.
// Any value but 0 turns the check off.
UpdateCheckPolicy update_check_policy(const shell::PolicySetting& disable_update_check);

}  // namespace quillora
