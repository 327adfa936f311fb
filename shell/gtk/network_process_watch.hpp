#pragma once

#include <memory>

#include "quillora/shell/window_registry.hpp"

namespace quillora::shell::gtk {

struct WebWindow;

// The engine tells us when a window's web process dies, never when its network
// process does: the pages live on and reach nothing. So we watch that process
// ourselves and, when it ends, restart every window on its first address, as
// for a lost renderer; the engine starts a new network process for the loads.
class NetworkProcessWatch {
public:
    explicit NetworkProcessWatch(const WindowRegistry<WebWindow>& windows);
    ~NetworkProcessWatch();
    NetworkProcessWatch(const NetworkProcessWatch&) = delete;
    NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;

    // The window's loads start the network process when there is none.
    void follow(WebWindow& window);

    // Ends the network process, if one runs: its windows then recover as from
    // its loss, and the next load starts a new one. False when none was found.
    bool end_process();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillora::shell::gtk
