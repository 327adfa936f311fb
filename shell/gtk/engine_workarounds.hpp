#pragma once

// Where this engine, on some machines, draws badly or slowly unless told
// otherwise. Each workaround says what it answers and when it can go.

#include <span>

namespace quillora::shell::gtk {

// Before GTK or the engine start anything: sets the engine's rendering
// variables this machine needs, never over the user's own.
void prepare_engine_rendering();

// Environment variables set here for the engine (never the user's): programs
// the opener starts must not inherit them.
std::span<const char* const> engine_variables_set_by_us();

}  // namespace quillora::shell::gtk
