#pragma once

// What a window needs of the application around it, and nothing more.

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "quillora/shell/application.hpp"

#include "WebView2.h"

namespace quillora::shell::win32 {

class WindowStateStore;

class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual HINSTANCE instance() const = 0;
    virtual const AppConfiguration& configuration() const = 0;
    virtual const CommandHandler& command_handler() const = 0;
    virtual AppHandle handle() = 0;
    // None while the runtime's browser process is being started again.
    virtual ICoreWebView2Environment* environment() const = 0;
    virtual WindowStateStore* window_state() = 0;
    virtual Paths& paths() = 0;
    virtual bool post(std::function<void()> task) = 0;
    // The runtime's browser process has gone: every window is attached again
    // to a new one.
    virtual void browser_process_lost() = 0;
    // The window's first view could not be made: the start has failed.
    virtual void view_failed(HRESULT result) = 0;
    // The session is ending (sign-out, shutdown, or an installer's Restart
    // Manager closing the program): the windows' state is saved at once, and
    // with close_app the windows close.
    virtual void session_ending(bool close_app) = 0;
    // The native window has been destroyed.
    virtual void window_closed(const std::string& label) = 0;
};

}  // namespace quillora::shell::win32
