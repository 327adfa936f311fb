#pragma once

// What the main window shows when a top-frame load fails: the opening screen's
// no-connection state, which loads the failed address again on retry.

#include <optional>
#include <string>

#include "navigation_policy.hpp"
#include "quillora/shell/hooks.hpp"

namespace quillora {

// How long a top-frame load may wait for the service's answer before it counts
// as a lost connection.
inline constexpr unsigned service_answer_limit_seconds = 15;

// The address of the opening screen in its no-connection state, for a failure
// of that kind, set to load retry_address: only an https address of a service
// host is passed on; anything else leaves the opening screen's own target, the
// sign-in page.
std::string no_connection_address(shell::LoadFailureKind kind, const shell::Url& retry_address,
                                  const NavigationTables& tables);

// Stopped and policy-ended loads are no failures (no answer); neither is a
// failure of a built-in page, which the opening screen cannot stand in for.
std::optional<shell::LoadFailureAnswer> answer_load_failure(const shell::LoadFailure& failure,
                                                            const NavigationTables& tables);

shell::LoadFailedHook make_load_failed_hook();

}  // namespace quillora
