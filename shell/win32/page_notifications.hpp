#pragma once

#include <memory>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// A window whose WindowSpec shows no desktop notifications takes each of its pages'
// notifications and shows nothing; the others leave them to the runtime, which
// shows them as the system's own. Whether a page may notify at all is the
// permission requests' concern.
class PageNotifications {
public:
    static Result<std::unique_ptr<PageNotifications>> attach(const AttachedView& view, const WindowSpec& window_spec);

private:
    PageNotifications() = default;
    EventRegistration received_;
};

}  // namespace quillora::shell::win32
