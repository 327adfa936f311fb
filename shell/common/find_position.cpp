#include "quillora/shell/find_position.hpp"

namespace quillora::shell {

FindPosition find_started(unsigned total, bool more) {
    if (total == 0) return {};
    return {1, total, more};
}

FindPosition find_moved(FindPosition position, FindMove move) {
    if (position.total == 0) return position;
    if (move == FindMove::Next) {
        // Past the engine's limit the count is unknown, so there is no end to wrap at.
        if (position.current < position.total || position.more)
            ++position.current;
        else
            position.current = 1;
    } else {
        if (position.current > 1)
            --position.current;
        else if (!position.more)
            position.current = position.total;
    }
    if (position.more && position.current > position.total) position.total = position.current;
    return position;
}

}  // namespace quillora::shell
