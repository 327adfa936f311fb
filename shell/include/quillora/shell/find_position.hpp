#pragma once

// Which match of a search in the page is the current one. The engine reports
// only how many there are, so the current one is counted from the search's
// start (which always begins at the top of the page) and each move since.

#include <optional>

namespace quillora::shell {

struct FindPosition {
    unsigned current = 0;  // 1-based; 0 with no match
    unsigned total = 0;
    bool more = false;  // total is the engine's limit: there are more
    bool operator==(const FindPosition&) const = default;
};

enum class FindMove { Next, Previous };

// A new search found `total` matches (the first is current), or none.
FindPosition find_started(unsigned total, bool more);

// After the engine moved to the next or previous match, wrapping at the ends.
FindPosition find_moved(FindPosition position, FindMove move);

}  // namespace quillora::shell
