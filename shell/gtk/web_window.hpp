#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "browser_keys.hpp"
#include "download_box.hpp"
#include "file_chooser.hpp"
#include "find_bar.hpp"
#include "gobject_ptr.hpp"
#include "link_status.hpp"
#include "load_reports.hpp"
#include "page_notifications.hpp"
#include "permission_requests.hpp"
#include "process_recovery.hpp"
#include "quillora/shell/application.hpp"
#include "spell_checking.hpp"
#include "unresponsive_page.hpp"
#include "window_host.hpp"
#include "window_view.hpp"
#include "zoom.hpp"

namespace quillora::shell::gtk {

// A window with its web view, the hooks it was built with and its parts.
// Owned by the backend's registry from creation until the window's "destroy".
// Every signal handler that is handed this entry, or one of its parts, is
// connected through that one's connections, so none can run after the entry
// has gone, whatever still holds the view.
struct WebWindow : WindowView {
    // Each part holds its own connections; declared in attach order, so they
    // go in the reverse, a part before those it was handed.
    std::unique_ptr<LoadReports> load_reports;
    std::unique_ptr<PermissionRequests> permissions;
    std::unique_ptr<ProcessRecovery> recovery;
    std::unique_ptr<UnresponsivePage> unresponsive_page;  // none without its question
    std::unique_ptr<DownloadBox> download_box;            // none without its text
    std::unique_ptr<Zoom> zoom;
    std::unique_ptr<FindBar> find_bar;  // none without a find bar
    std::unique_ptr<FileChooser> file_chooser;
    std::unique_ptr<WindowKeys> keys;
    std::unique_ptr<LinkStatus> link_status;
    std::unique_ptr<SpellChecking> spelling;
    std::unique_ptr<PageNotifications> notifications;
    // The handlers of the hooks without state of their own: the navigation
    // guard, the context menu, the authentication questions.
    SignalConnections connections;  // last: disconnected before anything above goes
};

// Makes the window and its view, connects every hook. The caller registers it.
Result<void> realise_web_window(WebWindow& window, WebKitWebContext* context, GtkApplication* application);

class GtkWindowRef final : public Window {
public:
    GtkWindowRef(WindowHost& host, std::string label) : host_(host), label_(std::move(label)) {}
    Result<void> unminimise() override;
    Result<void> show() override;
    Result<void> focus() override;
    Result<void> print() override;

private:
    WindowView* entry() const;
    WindowHost& host_;
    std::string label_;
};

}  // namespace quillora::shell::gtk
