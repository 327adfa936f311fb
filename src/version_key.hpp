#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillora {

// One to three numbers; never empty.
using VersionKey = std::vector<std::uint64_t>;

// Splits at every "." and "-" and reads the first three pieces. A piece that
// is not an optional "+" followed by digits fitting 64 bits reads as 0, so no
// text is ever refused.
VersionKey version_key(std::string_view text);

enum class VersionOrder { Newer, NotNewer };

// Number by number; when one key runs out first with all equal so far, the
// longer one is the greater.
VersionOrder compare_offered_version(std::string_view offered, std::string_view current);

}  // namespace quillora
