#pragma once

// Which URLs a window may show in place, and which refused URLs go to the
// system's default handlers. Pure decisions over fixed tables; the hooks made
// here only add the opener call.

#include <array>
#include <optional>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora {

struct NavigationTables {
    std::string_view own_scheme;                   // the shell's scheme for its built-in pages
    std::optional<std::string_view> builtin_host;  // the built-in pages' host over http(s), if any
    std::array<std::string_view, 2> service_hosts;
};

// The tables this program was built with.
const NavigationTables& program_tables();

// Exact, case-sensitive comparisons over the URL as the engine normalised it.
shell::NavigationVerdict load_test(const shell::Url& url, const NavigationTables& tables);

enum class HandOff { None, ToOpener };

// Whether a refused URL goes to the system's handler for its scheme.
HandOff external_hand_off(const shell::Url& url);

struct NavigationDecision {
    shell::NavigationVerdict verdict;
    HandOff hand_off;
    bool operator==(const NavigationDecision&) const = default;
};

// The engine asks first without saying which frame (scope Unknown), then again
// once the top frame has really started or been redirected (scope TopFrame).
// A refused web URL therefore waits for the second question, so that a frame
// of another site still loads; a refused mail, telephone or messaging URL is
// handed off only on the user's action, so that no frame launches a handler.
NavigationDecision decide_navigation(const shell::NavigationRequest& request, const NavigationTables& tables);

// A new window is never made; its URL goes to the external hand-off as is.
HandOff decide_new_window(const shell::NewWindowRequest& request);

// Gives the URL's whole text to the opener; a failure is dropped on purpose.
void hand_off_externally(const shell::AppHandle& app, const shell::Url& url);

shell::NavigationHook make_navigation_hook(shell::AppHandle app);
shell::NewWindowHook make_new_window_hook(shell::AppHandle app);

}  // namespace quillora
