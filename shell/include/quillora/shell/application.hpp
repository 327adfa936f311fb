#pragma once

// The window shell as the program sees it. Nothing here names a toolkit: a
// backend implements detail::Backend and provides make_builder().

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillora/shell/authentication.hpp"
#include "quillora/shell/browser_keys.hpp"
#include "quillora/shell/find_position.hpp"
#include "quillora/shell/download_activity.hpp"
#include "quillora/shell/hooks.hpp"
#include "quillora/shell/https_fetch.hpp"
#include "quillora/shell/json_text.hpp"
#include "quillora/shell/permissions.hpp"
#include "quillora/shell/result.hpp"

namespace quillora::shell {

class AppHandle;

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// What a window shows in place of its page once its renderer has died too
// often to be started again: a text and a button that tries once more.
struct RendererLostPanel {
    std::string text;
    std::string retry_label;
};

// What a window asks once its page has not answered for a few seconds. The
// user may wait, the default, or have the page's renderer ended and the page
// loaded again; a page that answers again closes the question by itself.
struct UnresponsivePageQuestion {
    std::string title;
    std::string message;
    std::string detail;
    std::string wait_label;
    std::string reload_label;
};

// What the program says when the web engine cannot start: the user may try
// again (the default), reset the engine's data after a confirmation, or close.
struct StartFailureTexts {
    std::string title;
    std::string message;
    std::function<std::string(std::uint32_t error)> detail;  // the engine's error code, e.g. 0x8007139F
    std::string retry_label;
    std::string reset_label;
    std::string close_label;
    std::string reset_question;  // the confirmation before the data goes aside
    std::string reset_confirm_label;
    std::string reset_cancel_label;
};

// The find bar's texts; a window given none has no find bar.
struct FindBarTexts {
    std::string search;    // the entry's name and placeholder
    std::string previous;  // the buttons' names
    std::string next;
    std::string close;
    std::string no_match;
    std::function<std::string(const FindPosition&)> position;  // "3 de 12"
};

// The line the box over a window's running downloads shows, worded by the program.
using DownloadActivityText = std::function<std::string(const DownloadActivity&)>;

// The file chooser's texts; a window given none has the engine's own chooser.
struct FileChooserTexts {
    std::string choose_one;      // the title for a field of one file
    std::string choose_several;  // and for one of several
    std::string accepted_files;  // the filter of what the field accepts
    std::string all_files;       // and the one of every file
};

struct WindowSpec {
    std::string label;
    std::string address;  // absolute URL: a built-in page, an outside address, or window_document_address(label)
    // Served at window_document_address(label) to this window alone, for as long as it is open.
    std::optional<std::string> document;
    // Where the window starts again when its renderer has gone; none: it stays empty.
    std::optional<std::string> restart_address;
    std::string title;
    Size inner_size;
    std::optional<Size> minimum_size;
    bool zoom_shortcuts = false;
    bool link_status = false;  // the address of the link under the pointer, at the view's bottom
    BrowserKeys browser_keys = BrowserKeys::None;
    std::optional<FindBarTexts> find_bar;  // none: no find bar, and Ctrl+F is the page's alone
    std::optional<FileChooserTexts> file_chooser;
    bool keep_zoom = false;                      // the zoom is there again at the next start
    bool desktop_notifications = false;          // false: the page's notifications are closed unshown
    std::vector<std::string> top_frame_scripts;  // run at document start, top frame only
    NavigationHook navigation;
    NewWindowHook new_window;
    DownloadHooks downloads;
    DownloadActivityText download_activity_text;  // none: downloads run without a box
    PageLoadedHook page_loaded;
    LoadFailedHook load_failed;
    unsigned top_frame_answer_limit_seconds = 0;                // 0: the engine's own, which is none
    std::optional<RendererLostPanel> renderer_lost;             // none: the empty view stays
    std::optional<UnresponsivePageQuestion> unresponsive_page;  // none: a hung page is left to come back
    PermissionHooks permissions;  // none: every request refused, every query answered "denied"
};

// A window found by label. It holds no reference: each operation looks the
// label up again, so it is safe to keep after the window has gone.
class Window {
public:
    virtual ~Window() = default;
    virtual Result<void> unminimise() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> focus() = 0;
    // The print dialog for the page shown, asked of the engine: the page's own
    // script has no say in it.
    virtual Result<void> print() = 0;
};

enum class DialogKind { Information, Warning };
// Dismissed: Escape, or the dialog closed, rather than a button.
enum class DialogAnswer { Accepted, Declined, Dismissed };

struct MessageDialog {
    std::string title;
    std::string message;
    DialogKind kind = DialogKind::Information;
    // Both empty: one plain acknowledging button.
    std::string accept_label;
    std::string decline_label;
    // What Return does before the user has moved the focus: the button that starts focused.
    DialogAnswer default_answer = DialogAnswer::Accepted;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Main thread only. Never owned by a window, never modal, never blocks;
    // the answer reaches the callback once.
    virtual void show(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) = 0;
};

class Opener {
public:
    virtual ~Opener() = default;
    // Hands a URL or a file to the user's default handler, without a shell.
    virtual Result<void> open_url(const std::string& url) = 0;
    virtual Result<void> open_path(const std::filesystem::path& path) = 0;
    // The MIME type the default-handler lookup goes by for this file; none
    // when it cannot be told.
    virtual std::optional<std::string> content_type(const std::filesystem::path& path) = 0;
};

class Paths {
public:
    virtual ~Paths() = default;
    // Asked anew on every call: the user may have moved the folder. Made
    // when it is not there yet (see user_folders.hpp).
    virtual Result<std::filesystem::path> downloads_folder() = 0;
    // The engine's data folder; none while this run keeps its data in memory.
    virtual std::optional<std::filesystem::path> web_data_folder() = 0;
};

// A backend's paths: the engine's data folder is known once the backend has
// made the engine's context, the Downloads folder is the system's to say.
class EnginePaths : public Paths {
public:
    std::optional<std::filesystem::path> web_data_folder() final { return web_data_folder_; }
    void engine_data_in(std::optional<std::filesystem::path> folder) { web_data_folder_ = std::move(folder); }

private:
    std::optional<std::filesystem::path> web_data_folder_;
};

// A number an administrator set for the program, by name: on Windows a DWORD
// of Group Policy's key for it, for the machine (HKLM) and for the user (HKCU).
// Each is none where it is not set, or the system keeps no such settings.
struct PolicySetting {
    std::optional<std::uint32_t> machine;
    std::optional<std::uint32_t> user;
};

// The bridge reads no more of a request's body than this; a page that sends
// more gets a refusal before anything is parsed, so a runaway call cannot
// take the program's memory with it.
inline constexpr std::size_t bridge_body_limit = std::size_t{64} << 20;

// What a call's arguments and its answer travel as. The page side sends no
// other type, and a form cannot send this one.
inline constexpr char bridge_body_type[] = "application/json";

// How a call reached the shell: a request to the bridge's scheme, which an
// image, a frame or a form can make too, or a message, which only a script posts.
enum class BridgeCarrier { SchemeRequest, PageMessage };

// One call through the command bridge, as the engine delivered it. The shell
// carries bytes and the engine-reported origin; the program judges them.
struct BridgeCall {
    std::string method;  // of a scheme request
    // From the engine: a scheme request's Origin header, or the origin of the
    // document that posted the message. None: the engine named no caller.
    std::optional<std::string> origin;
    std::string window_label;  // of the web view that made the request
    std::string command;
    std::string body;
    std::optional<std::string> content_type;  // from the Content-Type header
    bool body_too_large = false;              // body cut at bridge_body_limit
    bool unknown_host = false;  // the address names another host of the bridge's scheme: no command is there
    BridgeCarrier carrier = BridgeCarrier::SchemeRequest;
};

struct BridgeReply {
    bool ok = false;
    std::string json;  // the result, or the error text as a JSON string

    static BridgeReply refusal(std::string_view text) { return {false, json_string(text)}; }
};

// A rejection that the page's side of the bridge words itself, for a call that
// fails before the program hears of it: before_command, the command's name,
// after_command, then the error the page met.
struct PageRejection {
    std::string before_command;
    std::string after_command;
};

struct BridgePageTexts {
    PageRejection unsendable_arguments;  // the arguments have no JSON form
    PageRejection not_delivered;         // the request failed, or its answer could not be read
    std::string no_channel;              // after not_delivered: this frame has no way to the program
};

using CommandHandler = std::function<BridgeReply(const BridgeCall&, const AppHandle&)>;
using SetupStep = std::function<Result<void>(const AppHandle&)>;
// Given all that a second start hands over: ignoring its arguments and its
// working directory is the program's own choice, so the shell still passes them.
using SecondStartCallback =
    std::function<void(const AppHandle&, std::vector<std::string> arguments, std::string working_directory)>;

struct EmbeddedFile {
    std::string_view path;          // "/index.html"
    std::string_view content_type;  // "text/html; charset=utf-8"
    std::span<const std::uint8_t> brotli;
};

struct AppConfiguration {
    std::string product_name;
    std::string application_id;
    std::vector<EmbeddedFile> builtin_pages;           // served under quillora://localhost/
    std::vector<std::span<const std::uint8_t>> icons;  // PNG images, one per size
    BridgePageTexts bridge_page_texts;
    // Dictionaries for spelling in editable fields, in order; loaded when first needed.
    std::vector<std::string> spelling_languages;
    // What pages are told of notifications before they ask: read whenever the
    // engine starts a renderer, and after each answer.
    std::function<NotificationPermissions(const AppHandle&)> notification_permissions;
    // The question a proxy or a site asking for a user name and password gets,
    // in every window; none: the engine's own.
    std::optional<AuthenticationTexts> authentication;
    // None: a start whose engine fails ends at once with the failure.
    std::optional<StartFailureTexts> start_failure;
};

// Keyed by AppConfiguration::application_id.
struct SingleInstanceSettings {
    SecondStartCallback on_second_start;
};

struct WindowStateSettings {
    std::string folder_name;  // under the user's configuration folder
    std::string file_name;
};

namespace detail {

// Implemented by a backend. Everything but queue() runs on the main thread.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool queue(std::function<void()> task) = 0;
    virtual std::unique_ptr<Window> find_window(std::string_view label) = 0;
    virtual Result<void> build_window(WindowSpec window_spec) = 0;
    virtual Opener& opener() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Paths& paths() = 0;
    // Any thread; blocks for as long as the exchange lasts. Certificates are
    // checked against the system's trust store, no header of the program's
    // own is sent, a reply of status 400 or above is an error, and so is a
    // body over the limit; otherwise the body. An error never quotes a
    // proxy's credentials.
    virtual Result<std::string> fetch_https(const HttpsRequest& request) = 0;
    // Read anew on every call. A system without administrators' settings for
    // programs has none.
    virtual PolicySetting policy_setting(std::string_view) { return {}; }
};

// A backend that owns its system's facilities, as every real one does.
template <class OpenerOf, class DialogsOf, class PathsOf>
class BackendWithFacilities : public Backend {
public:
    Opener& opener() override { return opener_; }
    Dialogs& dialogs() override { return dialogs_; }
    Paths& paths() override { return paths_; }

protected:
    OpenerOf opener_;
    DialogsOf dialogs_;
    PathsOf paths_;
};

}  // namespace detail

// A cheap copy of a reference to the running application, usable from any
// thread to queue a task or fetch over https; everything else only on the
// main thread.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<detail::Backend> backend) : backend_(std::move(backend)) {}

    // False once the event loop has ended: the task will never run.
    bool queue(std::function<void()> task) const { return backend_->queue(std::move(task)); }

    std::unique_ptr<Window> find_window(std::string_view label) const { return backend_->find_window(label); }
    Result<void> build_window(WindowSpec window_spec) const { return backend_->build_window(std::move(window_spec)); }
    Opener& opener() const { return backend_->opener(); }
    Dialogs& dialogs() const { return backend_->dialogs(); }
    Paths& paths() const { return backend_->paths(); }
    Result<std::string> fetch_https(const HttpsRequest& request) const { return backend_->fetch_https(request); }
    PolicySetting policy_setting(std::string_view name) const { return backend_->policy_setting(name); }

private:
    std::shared_ptr<detail::Backend> backend_;
};

class Application {
public:
    virtual ~Application() = default;
    // Runs the event loop until the last window has closed. An error is the
    // set-up step's, which ends the loop at once.
    virtual Result<void> run() = 0;
};

class ApplicationBuilder {
public:
    virtual ~ApplicationBuilder() = default;
    virtual ApplicationBuilder& single_instance(SingleInstanceSettings settings) = 0;
    virtual ApplicationBuilder& window_state(WindowStateSettings settings) = 0;
    virtual ApplicationBuilder& command_handler(CommandHandler handler) = 0;
    virtual ApplicationBuilder& setup(SetupStep step) = 0;

    // Initialises the facilities in the order of registration. A second start
    // is told apart here: it hands over to the running instance and yields an
    // application whose run() returns at once.
    virtual Result<std::unique_ptr<Application>> build(AppConfiguration configuration) = 0;
};

// The backend this executable was built with.
std::unique_ptr<ApplicationBuilder> make_builder();

}  // namespace quillora::shell
