#pragma once

// What a window and its parts need of the application around them, and
// nothing more.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "quillora/shell/application.hpp"

namespace quillora::shell::gtk {

struct WindowView;
class AuthenticationQuestions;

class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual const AppConfiguration& configuration() const = 0;
    virtual const CommandHandler& command_handler() const = 0;
    // A strong handle: a task queued from a worker never finds the application gone.
    virtual AppHandle handle() = 0;
    virtual bool queue(std::function<void()> task) = 0;
    virtual std::unique_ptr<Window> find_window(std::string_view label) = 0;
    // None once the window has gone.
    virtual WindowView* window_view(std::string_view label) = 0;
    virtual WindowView* window_view_of(WebKitWebView* view) = 0;
    // Beside the engine's data; none while the data stays in memory.
    virtual const std::optional<std::filesystem::path>& zoom_file() const = 0;
    // None without the question's texts: the engine's own box asks.
    virtual AuthenticationQuestions* authentication_questions() const = 0;
    // A new network process, with nothing of the old one's session: its windows
    // recover as from its loss. False when there was none to end.
    virtual bool renew_network_session() = 0;
    // The kept notification answers have changed: the engine is told them again.
    virtual void notification_permissions_changed() = 0;
};

}  // namespace quillora::shell::gtk
