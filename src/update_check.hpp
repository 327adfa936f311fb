#pragma once

#include "quillora/shell/application.hpp"

namespace quillora {

// Once per start, after the main window exists: asks the service on a
// detached worker whether a newer version is published and, if so, queues the
// update notice to the main thread. Returns at once; every failure of the
// check is silent. Only a worker that cannot be started is an error. Nothing
// is asked where an administrator turned the check off (update_policy.hpp).
shell::Result<void> start_update_check(const shell::AppHandle& app);

}  // namespace quillora
