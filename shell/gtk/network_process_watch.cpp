#include "network_process_watch.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <set>
#include <string>

#include "gobject_ptr.hpp"
#include "quillora/shell/child_processes.hpp"
#include "process_recovery.hpp"
#include "web_window.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* network_executable = "WebKitNetworkProcess";
// The engine starts the process when a load first needs it, a moment after
// the load has begun; looked for this often, this many times.
constexpr guint search_interval_ms = 100;
constexpr int search_attempts = 100;

}  // namespace

struct NetworkProcessWatch::State {
    const WindowRegistry<WebWindow>* windows = nullptr;
    std::set<std::string, std::less<>> labels;
    int pidfd = -1;
    guint end_source = 0;
    guint search_source = 0;
    int searches_left = 0;

    ~State() {
        stop_watching();
        if (search_source) g_source_remove(search_source);
    }

    void stop_watching() {
        if (end_source) g_source_remove(end_source);
        end_source = 0;
        if (pidfd >= 0) ::close(pidfd);
        pidfd = -1;
    }

    void look() {
        searches_left = search_attempts;
        if (end_source || search_source || try_watch()) return;
        search_source = g_timeout_add(
            search_interval_ms,
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<State*>(data);
                if (self->try_watch() || --self->searches_left <= 0) {
                    self->search_source = 0;
                    return G_SOURCE_REMOVE;
                }
                return G_SOURCE_CONTINUE;
            },
            this);
    }

    bool try_watch() {
        const auto pid = find_child_running(::getpid(), network_executable);
        if (!pid) return false;
        // Opened before the check below, so the check is about this very process;
        // readable once it has ended. The engine reaps it, not us.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
        if (fd < 0) return false;
        if (find_child_running(::getpid(), network_executable) != pid) {
            ::close(fd);
            return false;
        }
        pidfd = fd;
        end_source = g_unix_fd_add(
            fd, G_IO_IN,
            +[](gint, GIOCondition, gpointer data) -> gboolean {
                static_cast<State*>(data)->on_ended();
                return G_SOURCE_REMOVE;
            },
            this);
        return true;
    }

    void on_ended() {
        end_source = 0;  // removed by returning G_SOURCE_REMOVE
        stop_watching();
        for (auto it = labels.begin(); it != labels.end();) {
            if (WebWindow* window = windows->find(*it)) {
                window->recovery->lost_engine_process();
                ++it;
            } else {
                it = labels.erase(it);
            }
        }
        look();
    }
};

NetworkProcessWatch::NetworkProcessWatch(const WindowRegistry<WebWindow>& windows) : state_(std::make_shared<State>()) {
    state_->windows = &windows;
}

NetworkProcessWatch::~NetworkProcessWatch() = default;

bool NetworkProcessWatch::end_process() {
    // Through the descriptor held open: the very process watched, never one that took its number.
    if (state_->pidfd < 0) return false;
    return ::syscall(SYS_pidfd_send_signal, state_->pidfd, SIGTERM, nullptr, 0) == 0;
}

void NetworkProcessWatch::follow(WebWindow& window) {
    state_->labels.insert(window.label);
    state_->look();
    // The view may outlive us at exit: it holds only a weak reference.
    connect<void(WebKitWebView*, WebKitLoadEvent)>(
        window.web_view, "load-changed", [state = std::weak_ptr<State>(state_)](WebKitWebView*, WebKitLoadEvent event) {
            if (event != WEBKIT_LOAD_STARTED) return;
            if (const auto alive = state.lock()) alive->look();
        });
    // Otherwise every print window ever opened would stay in the list until a
    // network process ended.
    connect<void(GtkWidget*)>(window.window, "destroy",
                              [state = std::weak_ptr<State>(state_), label = window.label](GtkWidget*) {
                                  if (const auto alive = state.lock()) alive->labels.erase(label);
                              });
}

}  // namespace quillora::shell::gtk
