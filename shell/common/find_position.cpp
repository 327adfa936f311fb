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

FindPosition find_recounted(FindPosition position, unsigned total, bool more) {
    if (total == 0) return {};
    if (position.current == 0) position.current = 1;
    if (position.current > total && !more) position.current = total;
    position.total = more && position.current > total ? position.current : total;
    position.more = more;
    return position;
}

}  // namespace quillora::shell
