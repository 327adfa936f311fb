// The test's side of the channel: events raised as a page or the runtime would, and
// the shell's answers read back once its handlers and deferrals are done.
#include "channel.hpp"
#include "event_args.hpp"
#include "objects.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace standin {

namespace {

using Command = std::function<void(const json&, long long)>;

std::map<int, ComPtr<DownloadOperation>>& downloads() {
  static auto* list = new std::map<int, ComPtr<DownloadOperation>>;
  return *list;
}

WebView* view_of(const json& c, long long id) {
  WebView* v = find_view(c.value("view", 0));
  if (!v || v->closed) {
    reply(id, {{"error", "no such view"}, {"view", c.value("view", 0)}});
    return nullptr;
  }
  return v;
}

// The named members of the command become the event's properties.
json props(const json& c, std::initializer_list<const char*> names) {
  json out = json::object();
  for (const char* n : names)
    if (c.contains(n)) out[n] = c[n];
  return out;
}

void views(const json&, long long id) {
  json out = json::array();
  for (auto* v : all_views()) out.push_back(v->state());
  reply(id, out);
}

void live(const json&, long long id) { reply(id, ledger()); }

void navigation(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  Navigation nav;
  nav.uri = c.value("Uri", "");
  nav.user_initiated = c.value("IsUserInitiated", false);
  nav.redirected = c.value("IsRedirected", false);
  nav.frame = c.value("frame", false);
  nav.ending = c.value("ends", json::object());
  nav.decided = [id](json answer) { reply(id, answer); };
  v->navigate(nav);
}

// Handled and NewWindow are read back once the handlers and deferrals are done: Handled
// TRUE with no NewWindow opens nothing
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs).
void new_window(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  auto args = make<NewWindowArgs>();
  args->view = v->view;
  args->bag = props(c, {"Uri", "IsUserInitiated", "Name"});
  NewWindowArgs* raw = args.Get();
  raw->when_done = [raw, id] { reply(id, raw->bag); };
  v->raise<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested",
                                                        [&](auto* h) { return h->Invoke(v, args.Get()); });
  args->dispatched();
}

// A document's window.chrome.webview.postMessage: raised on the view for the
// top frame, on the frame for an iframe, with Source the document's address.
// With web messages off the page has no chrome.webview, so nothing arrives
// (the reference of IsWebMessageEnabled).
void message(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  const int frame_id = c.value("frame", 0);
  Frame* f = frame_id ? v->frame(frame_id) : nullptr;
  if (frame_id && !f) {
    reply(id, {{"error", "no such frame"}, {"frame", frame_id}});
    return;
  }
  if (!v->settings->bag.value("IsWebMessageEnabled", true)) {
    reply(id, {{"delivered", false}, {"why", "web messages are off"}});
    return;
  }
  auto args = make<MessageArgs>();
  args->view = v->view;
  args->bag["Source"] = c.value("Source", "");
  if (c.contains("string")) {
    args->bag["string"] = c["string"];
    args->bag["WebMessageAsJson"] = c["string"].dump();
  } else {
    args->bag["WebMessageAsJson"] = c.value("json", "null");
  }
  const char* event = "WebMessageReceived";
  const auto handlers = f ? f->events.handlers(event).size() : v->events.handlers(event).size();
  if (f)
    f->raise<ICoreWebView2FrameWebMessageReceivedEventHandler>(event,
                                                               [&](auto* h) { return h->Invoke(f, args.Get()); });
  else
    v->raise<ICoreWebView2WebMessageReceivedEventHandler>(event, [&](auto* h) { return h->Invoke(v, args.Get()); });
  reply(id, {{"delivered", handlers > 0}, {"handlers", handlers}});
}

void frame_created(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  Frame* f = v->add_frame(c.value("parent", 0), c.value("Name", ""));
  if (!f) {
    reply(id, {{"error", "no such parent frame"}, {"parent", c.value("parent", 0)}});
    return;
  }
  reply(id, {{"frame", f->id()}, {"handlers", f->events.names()}});
}

void frame_destroyed(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  Frame* f = v->frame(c.value("frame", 0));
  if (!f) {
    reply(id, {{"error", "no such frame"}});
    return;
  }
  f->destroy();
  reply(id, json::object());
}

void resource(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  if (!v->request_resource(c, [id](json answer) { reply(id, answer); })) reply(id, {{"no_filter", true}});
}

}  // namespace

// Handled TRUE hides the runtime's own download box, Cancel ends the download as
// USER_CANCELED; both read once the deferrals are done
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs).
void start_download(WebView* v, const json& c, std::function<void(json)> answered) {
  auto operation = make<DownloadOperation>();
  operation->view = v->view;
  operation->sender = v;
  operation->bag = props(c, {"Uri", "MimeType", "ContentDisposition", "TotalBytesToReceive"});
  // No Content-Length: the size is told as -1, not 0
  // (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation,
  // get_TotalBytesToReceive, and its .NET form).
  if (!operation->bag.contains("TotalBytesToReceive")) operation->bag["TotalBytesToReceive"] = -1;
  operation->bag["State"] = 0;  // IN_PROGRESS
  operation->bag["BytesReceived"] = 0;
  operation->bag["ResultFilePath"] = c.value("ResultFilePath", "");
  auto args = make<DownloadArgs>(operation.Get());
  args->view = v->view;
  args->bag["ResultFilePath"] = c.value("ResultFilePath", "");
  args->bag["Cancel"] = false;
  args->bag["Handled"] = false;
  DownloadArgs* raw = args.Get();
  raw->when_done = [raw, answered, operation] {
    json answer = raw->bag;
    answer["download"] = operation->id();
    operation->bag["ResultFilePath"] = answer["ResultFilePath"];
    if (answer.value("Cancel", false)) {
      operation->bag["State"] = 1;
      operation->bag["InterruptReason"] = 14;  // USER_CANCELED
    } else {
      downloads()[operation->id()] = operation;
    }
    answered(answer);
  };
  v->raise<ICoreWebView2DownloadStartingEventHandler>("DownloadStarting",
                                                      [&](auto* h) { return h->Invoke(v, args.Get()); });
  args->dispatched();
}

namespace {

void download(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  start_download(v, c, [id](json answer) { reply(id, answer); });
}

// The page's script stops answering, or answers again.
void hang(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  v->hang(c.value("hung", true), c.value("every_ms", 3000));
  reply(id, json::object());
}

// The page's own window.stop().
void stop(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  v->stop_loading("page");
  reply(id, json::object());
}

// Bytes land at the path the shell chose, before the state says so, as the runtime writes them.
void download_state(const json& c, long long id) {
  auto found = downloads().find(c.value("download", 0));
  if (found == downloads().end()) {
    reply(id, {{"error", "no such download"}});
    return;
  }
  ComPtr<DownloadOperation> operation = found->second;
  json to = props(c, {"State", "BytesReceived", "InterruptReason", "TotalBytesToReceive"});
  if (c.contains("content")) {
    std::string path = operation->bag.value("ResultFilePath", "");
    std::ofstream out(std::filesystem::path(wide(path)), std::ios::binary);
    out << c["content"].get<std::string>();
    if (!out) {
      reply(id, {{"error", "could not write the download"}, {"path", path}});
      return;
    }
  }
  if (to.value("State", 0) != 0) downloads().erase(found);
  operation->change(to);
  reply(id, operation->bag);
}

void permission(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  auto args = make<PermissionArgs>();
  args->view = v->view;
  args->bag = props(c, {"Uri", "PermissionKind", "IsUserInitiated"});
  args->bag["State"] = 0;  // DEFAULT
  args->bag["Handled"] = false;
  args->bag["SavesInProfile"] = true;
  PermissionArgs* raw = args.Get();
  raw->when_done = [raw, id] {
    json answer = raw->bag;
    answer["deferrals_taken"] = raw->deferrals_taken();
    reply(id, answer);
  };
  v->raise<ICoreWebView2PermissionRequestedEventHandler>("PermissionRequested",
                                                         [&](auto* h) { return h->Invoke(v, args.Get()); });
  args->dispatched();
}

// Every kind but the browser's is raised as given and nothing else happens: least kind,
// the runtime's own error page for a renderer that ended is not shown
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2processfailedkind).
void process_failed(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  int kind = c.value("ProcessFailedKind", 1);
  if (kind == 0) {  // BROWSER_PROCESS_EXITED: every view of the environment goes
    v->env->browser_exited();
    reply(id, json::object());
    return;
  }
  auto args = make<ProcessFailedArgs>();
  args->view = v->view;
  args->bag = props(c, {"ProcessFailedKind", "Reason", "ExitCode", "ProcessDescription"});
  args->bag["ProcessFailedKind"] = kind;
  v->raise<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed", [&](auto* h) { return h->Invoke(v, args.Get()); });
  reply(id, json::object());
}

void title(const json& c, long long id) {
  WebView* v = view_of(c, id);
  if (!v) return;
  v->bag["DocumentTitle"] = c.value("title", "");
  v->raise<ICoreWebView2DocumentTitleChangedEventHandler>("DocumentTitleChanged",
                                                          [&](auto* h) { return h->Invoke(v, nullptr); });
  reply(id, json::object());
}

// WM_GETTEXT, unlike GetWindowText, reads a window of another thread too: a
// dialog runs its own loop.
std::string text_of(HWND window) {
  wchar_t text[4096] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000,
                           &length))
    return {};
  return utf8(std::wstring(text, static_cast<size_t>(length)).c_str());
}

std::string class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return utf8(name);
}

BOOL CALLBACK add_control(HWND control, LPARAM list) {
  if (!IsWindowVisible(control)) return TRUE;
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  reinterpret_cast<json*>(list)->push_back({{"id", GetDlgCtrlID(control)},
                                            {"class", class_of(control)},
                                            {"text", text_of(control)},
                                            {"default", (style & 0x0f) == BS_DEFPUSHBUTTON}});
  return TRUE;
}

BOOL CALLBACK add_own_window(HWND window, LPARAM list) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const HWND focus = GetGUIThreadInfo(thread, &gui) ? gui.hwndFocus : nullptr;
  json controls = json::array();
  EnumChildWindows(window, add_control, reinterpret_cast<LPARAM>(&controls));
  const HWND owner = GetWindow(window, GW_OWNER);
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT inner{};
  GetClientRect(window, &inner);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&inner), 2);
  reinterpret_cast<json*>(list)->push_back({{"title", text_of(window)},
                                            {"rect", {outer.left, outer.top, outer.right, outer.bottom}},
                                            {"client", {inner.left, inner.top, inner.right, inner.bottom}},
                                            {"class", class_of(window)},
                                            {"owner", owner != nullptr},
                                            {"owner_title", owner ? text_of(owner) : std::string()},
                                            {"enabled", IsWindowEnabled(window) != FALSE},
                                            {"focus", focus ? GetDlgCtrlID(focus) : 0},
                                            {"controls", controls}});
  return TRUE;
}

// The host's own visible top-level windows, as a user sees them: a dialog's text,
// its buttons, which is the default and which has the focus.
void windows(const json&, long long id) {
  json list = json::array();
  EnumWindows(add_own_window, reinterpret_cast<LPARAM>(&list));
  reply(id, list);
}

struct WindowSought {
  std::string title;
  std::string class_name;
  HWND found = nullptr;
};

BOOL CALLBACK find_own_window(HWND window, LPARAM data) {
  auto* sought = reinterpret_cast<WindowSought*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || text_of(window) != sought->title) return TRUE;
  if (!sought->class_name.empty() && class_of(window) != sought->class_name) return TRUE;
  sought->found = window;
  return FALSE;
}

// What the session or an installer's Restart Manager sends a program's top-level
// windows (WM_QUERYENDSESSION, WM_ENDSESSION), sent here to one of the host's own by
// title and class, as the system sends them: one at a time, waiting for the answer.
void window_message(const json& c, long long id) {
  WindowSought sought{c.value("title", ""), c.value("class", "")};
  EnumWindows(find_own_window, reinterpret_cast<LPARAM>(&sought));
  if (!sought.found) {
    reply(id, {{"error", "no such window"}, {"title", sought.title}});
    return;
  }
  DWORD_PTR answer = 0;
  const LRESULT sent = SendMessageTimeoutW(sought.found, c.value("message", 0u), c.value("wparam", 0ull),
                                           static_cast<LPARAM>(c.value("lparam", 0ll)), SMTO_NORMAL, 5000, &answer);
  reply(id, {{"sent", sent != 0}, {"answer", static_cast<long long>(answer)}});
}

// What the process registered for a restart, as the system reads it back.
void restart_settings(const json&, long long id) {
  wchar_t command[RESTART_MAX_CMD_LINE] = {};
  DWORD size = RESTART_MAX_CMD_LINE;
  DWORD flags = 0;
  const HRESULT read = GetApplicationRestartSettings(GetCurrentProcess(), command, &size, &flags);
  reply(id, {{"hr", static_cast<unsigned long>(read)},
             {"command", utf8(command)},
             {"flags", flags},
             {"registered", restart_registrations()}});
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = {
      {"views", views},
      {"live", live},
      {"navigation", navigation},
      {"new_window", new_window},
      {"message", message},
      {"resource", resource},
      {"frame_created", frame_created},
      {"frame_destroyed", frame_destroyed},
      {"download", download},
      {"download_state", download_state},
      {"permission", permission},
      {"process_failed", process_failed},
      {"title", title},
      {"windows", windows},
      {"hang", hang},
      {"stop", stop},
      {"window_message", window_message},
      {"restart_settings", restart_settings},
  };
  return table;
}

}  // namespace

void run_command(const json& command) {
  long long id = command.value("id", 0LL);
  auto found = commands().find(command.value("cmd", ""));
  if (found == commands().end()) {
    reply(id, {{"error", "unknown command"}});
    return;
  }
  found->second(command, id);
}

}  // namespace standin
