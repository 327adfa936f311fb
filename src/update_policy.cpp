#include "update_policy.hpp"

namespace quillora {

UpdateCheckPolicy update_check_policy(const shell::PolicySetting& disable_update_check) {
    const auto deciding = disable_update_check.machine ? disable_update_check.machine : disable_update_check.user;
    return deciding && *deciding != 0 ? UpdateCheckPolicy::TurnedOff : UpdateCheckPolicy::Runs;
}

}  // namespace quillora
