/*
 * Plays the browser's side of WebView2 for a host: it answers calls on environments, controllers,
 * views and frames, records many of them, and raises the events of a page load without fetching or
 * rendering anything. Work that the real browser does later is queued with post, so completions
 * and navigation events arrive after the call has returned. A load runs through navigate and load,
 * then through show or a special ending, to complete. Nothing here locks the view list, the hang
 * timers or a view's own state, so calls must come on the thread that runs the queue.
 */
#include "channel.hpp"
#include "event_args.hpp"
#include "objects.hpp"

namespace standin {

namespace {
// Plain pointers that own nothing: a view adds itself in its constructor and takes itself out in
// released, so an entry does not outlive its view.
std::vector<WebView*>& views() {
  static auto* list = new std::vector<WebView*>;
  return *list;
}

std::string window_title(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  return utf8(text);
}

// The runtime's filter syntax: '*' matches any run of characters.
bool wildcard(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  // The star first tries to match nothing, then swallows one character and tries again. For "a*c"
  // on "abc", a matches, the star tries "c" on "bc" and fails, swallows b, and c then matches c.
  // The test of *text stops it at the end of the text.
  if (*pattern == '*') return wildcard(pattern + 1, text) || (*text && wildcard(pattern, text + 1));
  return *pattern == *text && wildcard(pattern + 1, text + 1);
}

constexpr int kContextAll = 0;
constexpr int kErrorCanceled = 14;  // COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
constexpr int kErrorAborted = 9;    // COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED
constexpr int kErrorUnknown = 0;
constexpr int kUnresponsive = 2;        // COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
constexpr int kReasonUnresponsive = 1;  // COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE

// Which view each repeating unresponsive report belongs to; looked up by number, so
// that a timer never holds a view.
std::map<UINT_PTR, int>& hang_timers() {
  static auto* timers = new std::map<UINT_PTR, int>;
  return *timers;
}

void CALLBACK hang_tick(HWND, UINT, UINT_PTR timer, DWORD) {
  auto found = hang_timers().find(timer);
  WebView* v = found == hang_timers().end() ? nullptr : find_view(found->second);
  if (!v) {
    KillTimer(nullptr, timer);
    hang_timers().erase(timer);
    return;
  }
  // An interval of 0 asks hang for one more report without setting up a timer.
  v->hang(true, 0);
}
}  // namespace

WebView* find_view(int id) {
  for (auto* v : views())
    if (v->view == id) return v;
  return nullptr;
}
// A copy of the list, so that views coming and going do not disturb a caller's loop; the pointers
// in it still own nothing.
std::vector<WebView*> all_views() { return views(); }

// ---- environment -----------------------------------------------------------------------------

Environment::Environment(json made_with) : Object("Environment"), made(std::move(made_with)) {
  bag["BrowserVersionString"] = config().value("version", "131.0.2903.40");
  // operator[] on this non-const object adds a null entry when the key is missing; anything but a
  // string is then reported as an empty folder.
  const json& folder = made["userDataFolder"];
  bag["UserDataFolder"] = folder.is_string() ? folder : json("");
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
  // These references keep the environment and the handler alive until the queued work runs, after
  // this method has returned S_OK. Failures from there on reach the host through the handler
  // alone.
  ComPtr<Environment> self(this);
  post([self, done, parent] {
    // Tested when the work runs, so a browser that exits after the call still fails it.
    if (self->exited) {
      record({{"call", "CreateCoreWebView2Controller"}, {"failed", true}});
      done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
      return;
    }
    // As the threads report 0x8007139F: from the controller's completion
    // (WebView2Feedback 257, 4973).
    if (const HRESULT planned = planned_failure("controller_fails"); FAILED(planned)) {
      record({{"call", "CreateCoreWebView2Controller"}, {"failed", true}, {"hr", static_cast<unsigned long>(planned)}});
      done->Invoke(planned, nullptr);
      return;
    }
    auto controller = make<Controller>(self.Get(), parent);
    // Logged and timed before Invoke, so the creation precedes whatever the host does in its
    // handler. The local reference ends with this block: a host that takes none of its own sees
    // the controller released and thereby closed.
    record({{"call", "CreateCoreWebView2Controller"}, {"view", controller->view}, {"title", window_title(parent)}});
    mark_first("controller");
    done->Invoke(S_OK, controller.Get());
  });
  return S_OK;
}

HRESULT Environment::CreateCoreWebView2ControllerWithOptions(
    HWND parent, ICoreWebView2ControllerOptions*, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  return CreateCoreWebView2Controller(parent, handler);
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
  if (!out) return E_POINTER;
  *out = make<Response>(content, status, utf8(reason), utf8(headers)).Detach();
  return S_OK;
}

// "The WebView automatically moves to the Closed state", and BrowserProcessExited follows
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2processfailedkind,
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/process-related-events).
void Environment::browser_exited() {
  // Set first, so that calls a handler makes on the view while it hears of the failure are already
  // refused by usable.
  exited = true;
  for (auto* v : all_views()) {
    if (v->env.Get() != this || v->closed) continue;
    auto args = make<ProcessFailedArgs>();
    args->bag = {{"ProcessFailedKind", 0}, {"Reason", 1}, {"ExitCode", 1}};  // BROWSER_PROCESS_EXITED, UNEXPECTED
    args->view = v->view;
    ComPtr<WebView> keep(v);
    v->raise<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed",
                                                     [&](auto* h) { return h->Invoke(keep.Get(), args.Get()); });
  }
  ComPtr<Environment> self(this);
  // Queued, so it runs after the ProcessFailed events above have gone to the views.
  post([self] {
    auto args = make<BrowserExitedArgs>();
    args->bag = {{"BrowserProcessExitKind", 1}, {"BrowserProcessId", 4242}};  // FAILED
    self->raise<ICoreWebView2BrowserProcessExitedEventHandler>(
        "BrowserProcessExited", [&](auto* h) { return h->Invoke(self.Get(), args.Get()); });
  });
}

// ---- settings --------------------------------------------------------------------------------------

// The reference's defaults, so a shell that only reads a setting sees what the runtime gives.
Settings::Settings() : Object("Settings") {
  for (const char* on :
       {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled", "IsStatusBarEnabled",
        "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed", "IsZoomControlEnabled",
        "IsBuiltInErrorPageEnabled", "AreBrowserAcceleratorKeysEnabled", "IsGeneralAutofillEnabled",
        "IsPinchZoomEnabled", "IsSwipeNavigationEnabled", "IsReputationCheckingRequired"})
    bag[on] = true;
  bag["IsPasswordAutosaveEnabled"] = false;
  bag["IsNonClientRegionSupportEnabled"] = false;
  bag["UserAgent"] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/131.0.0.0";
}

// ---- web view --------------------------------------------------------------------------------------

WebView::WebView(Environment* environment, HWND parent_window)
    : Object("WebView"), parent(parent_window), env(environment), settings(make<Settings>()) {
  // The object's own id doubles as the view number, under which find_view and the records know it;
  // the settings and the controller copy it.
  view = id();
  settings->view = view;
  bag["Source"] = "about:blank";
  bag["DocumentTitle"] = "";
  bag["BrowserProcessId"] = 4242;
  views().push_back(this);
}

// Gate for calls that need a live page: it refuses once the view is closed or its browser has
// exited, and logs the refused method as after_close. Callers then return ERROR_INVALID_STATE as
// an HRESULT: 5023 is 0x139F, which gives 0x8007139F.
bool WebView::usable(const char* method) {
  if (!closed && !env->exited) return true;
  record({{"call", "after_close"}, {"method", method}, {"view", view}});
  return false;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
  if (!out) return E_POINTER;
  if (!usable("get_Settings")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return give(settings, out);
}

HRESULT WebView::get_Source(LPWSTR* uri) { return standin_get_text("Source", uri); }

HRESULT WebView::Navigate(LPCWSTR uri) {
  mark_first("navigate");
  if (!uri) return E_INVALIDARG;
  // Recorded before usable is asked, so a refused call leaves two lines, Navigate and then
  // after_close.
  record({{"call", "Navigate"}, {"view", view}, {"uri", utf8(uri)}});
  if (!usable("Navigate")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  ComPtr<WebView> self(this);
  Navigation nav;
  nav.uri = utf8(uri);
  // The events start from the queue, after the host has its S_OK. The captured reference keeps the
  // view alive until then.
  post([self, nav] { self->navigate(nav); });
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  if (!html) return E_INVALIDARG;
  record({{"call", "NavigateToString"}, {"view", view}, {"html", utf8(html)}});
  if (!usable("NavigateToString")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  ComPtr<WebView> self(this);
  Navigation nav;
  // The HTML is recorded but not loaded: the navigation runs as one to about:blank.
  nav.uri = "about:blank";
  post([self, nav] { self->navigate(nav); });
  return S_OK;
}

HRESULT WebView::Reload() {
  record({{"call", "Reload"}, {"view", view}});
  if (!usable("Reload")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  ComPtr<WebView> self(this);
  Navigation nav;
  // The address is read now and not when the work runs, so a Navigate still waiting in the queue
  // does not change what is reloaded.
  nav.uri = bag["Source"].get<std::string>();
  nav.kind = 0;  // COREWEBVIEW2_NAVIGATION_KIND_RELOAD
  post([self, nav] { self->navigate(nav); });
  return S_OK;
}

HRESULT WebView::Stop() {
  record({{"call", "Stop"}, {"view", view}});
  stop_loading("Stop");
  return S_OK;
}

// A stopped load completes cancelled and leaves the page as it was: the reference
// names window.stop() among the loads that complete with IsSuccess FALSE
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs).
void WebView::stop_loading(const char* by) {
  // Takes the id and clears it in one step, so a second stop finds 0, which stands for no stalled
  // load, and completes nothing.
  const long long stalled = std::exchange(stalled_, 0);
  record({{"call", "stopped"}, {"view", view}, {"by", by}, {"loading", stalled != 0}});
  if (stalled && !closed) complete(stalled, false, false, kErrorCanceled, 0);
}

// ProcessFailed with the unresponsive kind, raised again every few seconds until the
// page answers: "The ProcessFailed event will continue to be raised every few seconds
// until the renderer process has become responsive again"
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2processfailedkind).
// The runtime says nothing when it answers again; least kind to the shell: no script
// runs meanwhile, so ExecuteScript completes only once it answers.
void WebView::hang(bool hung, int every_ms) {
  // Called with true and an interval, it marks the page as hung, starts the timer and reports at
  // once; from hang_tick, with 0, it just reports again. Called with false, it stops the timer and
  // answers the scripts held meanwhile. On a closed view it does nothing.
  if (closed) return;
  if (!hung) {
    hung_ = false;
    if (hang_timer_) {
      KillTimer(nullptr, hang_timer_);
      hang_timers().erase(hang_timer_);
      hang_timer_ = 0;
    }
    // hung_ is already false and the list is emptied before the handlers are queued, so an
    // ExecuteScript made from one of them is answered normally and not held.
    auto held = std::move(held_scripts_);
    held_scripts_.clear();
    record({{"call", "answers_again"}, {"view", view}, {"scripts_waiting", held.size()}});
    for (auto& done : held) post([done] { done->Invoke(S_OK, L"null"); });
    return;
  }
  // A second start while hung keeps the running timer and its interval, so a view has one timer at
  // most.
  if (!hung_ && every_ms > 0) {
    hung_ = true;
    // With no window, SetTimer picks the id itself and hang_tick is called from this thread's
    // message loop. The id is kept in two places: here for KillTimer, and in the map for the way
    // back to the view.
    hang_timer_ = SetTimer(nullptr, 0, static_cast<UINT>(every_ms), hang_tick);
    hang_timers()[hang_timer_] = view;
  }
  raise_unresponsive();
}

void WebView::raise_unresponsive() {
  auto args = make<ProcessFailedArgs>();
  args->view = view;
  args->bag = {{"ProcessFailedKind", kUnresponsive}, {"Reason", kReasonUnresponsive}, {"ExitCode", 1}};
  record({{"call", "unresponsive_raised"}, {"view", view}});
  raise<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed", [&](auto* h) { return h->Invoke(this, args.Get()); });
}

HRESULT WebView::GoBack() {
  record({{"call", "GoBack"}, {"view", view}});
  return S_OK;
}

HRESULT WebView::GoForward() {
  record({{"call", "GoForward"}, {"view", view}});
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (!script) return E_INVALIDARG;
  std::string id_text = std::to_string(++next_script_);
  // Ids count up per view and are not reused after a removal. The script text is kept for state()
  // and is not run.
  scripts_[id_text] = utf8(script);
  record({{"call", "AddScriptToExecuteOnDocumentCreated"}, {"view", view}, {"script", utf8(script)}, {"id", id_text}});
  if (handler) {
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
    // The lambda owns its copy of this string, since Invoke gets a pointer into it after this
    // method has returned.
    std::wstring wid = wide(id_text);
    post([done, wid] { done->Invoke(S_OK, wid.c_str()); });
  }
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id_text) {
  record({{"call", "RemoveScriptToExecuteOnDocumentCreated"}, {"view", view}, {"id", utf8(id_text)}});
  scripts_.erase(utf8(id_text));
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  record({{"call", "ExecuteScript"}, {"view", view}, {"script", utf8(script)}});
  if (!usable("ExecuteScript")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (!handler) return S_OK;
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done(handler);
  // A renderer that does not answer runs no script: the completion waits for it.
  if (hung_) {
    held_scripts_.push_back(done);
    return S_OK;
  }
  // Nothing evaluates the script, so the result is the JSON text null whatever the script says.
  post([done] { done->Invoke(S_OK, L"null"); });
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR message) {
  // Frame 0 stands for the top page; the method of the same name in Frame logs the frame's own id.
  // A refused message is logged too.
  record({{"call", "PostWebMessageAsJson"}, {"view", view}, {"frame", 0}, {"message", utf8(message)}});
  return usable("PostWebMessageAsJson") ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR message) {
  record({{"call", "PostWebMessageAsString"}, {"view", view}, {"message", utf8(message)}});
  return usable("PostWebMessageAsString") ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return AddWebResourceRequestedFilterWithRequestSourceKinds(uri, context,
                                                             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return RemoveWebResourceRequestedFilterWithRequestSourceKinds(uri, context,
                                                                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
}

HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (!uri) return E_INVALIDARG;
  record({{"call", "AddWebResourceRequestedFilter"},
          {"view", view},
          {"uri", utf8(uri)},
          {"context", static_cast<int>(context)},
          {"kinds", static_cast<unsigned>(kinds)}});
  // Equal filters are not merged: adding one twice stores it twice, and a single removal takes out
  // both.
  filters_.push_back({utf8(uri), static_cast<int>(context), static_cast<unsigned>(kinds)});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  std::string u = utf8(uri);
  auto before = filters_.size();
  // Compares the three fields for equality, with no wildcard matching: a filter added for all
  // source kinds stays when a removal names a single kind.
  std::erase_if(filters_, [&](const Filter& f) {
    return f.uri == u && f.context == static_cast<int>(context) && f.kinds == static_cast<unsigned>(kinds);
  });
  record(
      {{"call", "RemoveWebResourceRequestedFilter"}, {"view", view}, {"uri", u}, {"known", before != filters_.size()}});
  return before != filters_.size() ? S_OK : E_INVALIDARG;
}

HRESULT WebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) {
  record({{"call", "ShowPrintUI"},
          {"view", view},
          {"kind", static_cast<int>(kind)},
          {"source", bag["Source"]},
          {"loaded", bag.value("loaded", false)}});
  return usable("ShowPrintUI") ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

HRESULT WebView::Print(ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler* handler) {
  record({{"call", "Print"}, {"view", view}});
  if (handler) {
    ComPtr<ICoreWebView2PrintCompletedHandler> done(handler);
    post([done] { done->Invoke(S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED); });
  }
  return S_OK;
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** out) {
  if (!out) return E_POINTER;
  return give(env, out);
}

HRESULT WebView::OpenDevToolsWindow() {
  record({{"call", "OpenDevToolsWindow"}, {"view", view}});
  return S_OK;
}

HRESULT WebView::OpenTaskManagerWindow() {
  record({{"call", "OpenTaskManagerWindow"}, {"view", view}});
  return S_OK;
}

// NavigationStarting, then (unless cancelled) the document's load, in the reference's order
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/navigation-events); a cancelled one completes with
// OPERATION_CANCELED, named there among the failures that are no catastrophe.
void WebView::navigate(Navigation nav) {
  // The view may have closed or the browser exited while this waited in the queue; the navigation
  // then ends with no event at all.
  if (closed || env->exited) return;
  long long navigation_id = ++next_navigation_;
  auto args = make<NavigationStartingArgs>();
  args->view = view;
  args->bag = {{"Uri", nav.uri},
               {"IsUserInitiated", nav.user_initiated},
               {"IsRedirected", nav.redirected},
               {"NavigationId", navigation_id},
               {"NavigationKind", nav.kind}};
  const char* event = nav.frame ? "FrameNavigationStarting" : "NavigationStarting";
  raise<ICoreWebView2NavigationStartingEventHandler>(event, [&](auto* h) { return h->Invoke(this, args.Get()); });
  // Read after the handlers have run, so that a Cancel left in the bag is seen; without one the
  // load goes on.
  json answer = args->bag;
  bool cancelled = answer.value("Cancel", false);
  record({{"call", event}, {"view", view}, {"uri", nav.uri}, {"user", nav.user_initiated}, {"cancel", cancelled}});
  // Lets whoever started the navigation learn the host's answer before the load or its completion.
  // Navigate, NavigateToString and Reload do not set it.
  if (nav.decided) nav.decided(answer);
  if (cancelled) {
    complete(navigation_id, nav.frame, false, kErrorCanceled, 0);
    return;
  }
  ComPtr<WebView> self(this);
  // Queued again, so the host can handle messages between the starting event and the load. It may
  // close the view there, which load tests for.
  post([self, nav, navigation_id] { self->load(nav, navigation_id); });
}

// How a top-frame load ends, as the reference and the feedback threads report it
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs, ...args2):
// - "http": the service answered an error page: IsSuccess FALSE with its HttpStatusCode
//   ("FALSE ... HTTP server responds with 4xx"), WebErrorStatus as the test names it,
//   UNKNOWN otherwise (the reference gives none for an HTTP status);
// - "network" and "certificate": no answer, HttpStatusCode 0, the runtime's own error page;
// - "download": the page stays, the completion is CONNECTION_ABORTED with HttpStatusCode 0,
//   and DownloadStarting comes before it or after (WebView2Feedback 5172, 4417);
// - "stall": the load ends only when stopped, as cancelled (see stop_loading).
void WebView::load(Navigation nav, long long navigation_id) {
  if (closed) return;
  if (nav.frame) {
    complete(navigation_id, true, true, kErrorUnknown, 200);
    return;
  }
  const std::string ends = nav.ending.value("as", "");
  if (ends == "download") {
    end_as_download(nav, navigation_id);
    return;
  }
  if (ends == "stall") {
    // Keeps the id for stop_loading, which completes the load later; until then no content event
    // is raised for it.
    stalled_ = navigation_id;
    record({{"call", "loading"}, {"view", view}, {"uri", nav.uri}});
    return;
  }
  if (ends == "http") {
    // The page shown is the server's own, hence no built-in error page. Without a status in the
    // plan it is 500.
    show(nav, navigation_id, false, nav.ending.value("WebErrorStatus", kErrorUnknown), nav.ending.value("status", 500),
         false);
    return;
  }
  if (ends == "network" || ends == "certificate") {
    show(nav, navigation_id, false, nav.ending.value("WebErrorStatus", kErrorUnknown), 0, true);
    return;
  }
  json request = {{"Uri", nav.uri}, {"Method", "GET"}, {"ResourceContext", 1}, {"RequestedSourceKind", 1}};
  ComPtr<WebView> self(this);
  // The answer may come after this method has returned, hence the reference to the view in the
  // lambda. A null response counts as an aborted connection and shows the error page.
  bool taken = request_resource(request, [self, nav, navigation_id](json answered) {
    const json& response = answered["response"];
    if (response.is_null()) {
      self->show(nav, navigation_id, false, kErrorAborted, 0, true);
      return;
    }
    int status = response.value("status", 0);
    // 200 to 399 is success: 204 and 304 pass, 404 and 500 fail, and so does a response without a
    // status, which reads as 0.
    const bool success = status >= 200 && status < 400;
    self->show(nav, navigation_id, success, success ? kErrorUnknown : kErrorAborted, status, false);
  });
  if (!taken)
    show(nav, navigation_id, true, kErrorUnknown, 200,
         false);  // the network's answer, which the stand-in does not fetch
}

void WebView::show(const Navigation& nav, long long navigation_id, bool success, int error, int status,
                   bool error_page) {
  // Raises the content events in a fixed order and then completes the load. Failed loads come
  // through here too, since an error page also replaces the document and its Source.
  if (closed) return;
  bag["Source"] = nav.uri;
  bag["loaded"] = false;
  auto source = make<PlainArgs>();
  source->bag["IsNewDocument"] = true;
  raise<ICoreWebView2SourceChangedEventHandler>("SourceChanged",
                                                [&](auto* h) { return h->Invoke(this, source.Get()); });
  auto loading = make<ContentLoadingArgs>();
  loading->bag = {{"IsErrorPage", error_page}, {"NavigationId", navigation_id}};
  raise<ICoreWebView2ContentLoadingEventHandler>("ContentLoading",
                                                 [&](auto* h) { return h->Invoke(this, loading.Get()); });
  raise<ICoreWebView2HistoryChangedEventHandler>("HistoryChanged", [&](auto* h) { return h->Invoke(this, nullptr); });
  auto dom = make<DomLoadedArgs>();
  dom->bag["NavigationId"] = navigation_id;
  raise<ICoreWebView2DOMContentLoadedEventHandler>("DOMContentLoaded",
                                                   [&](auto* h) { return h->Invoke(this, dom.Get()); });
  // Set before complete, so a host that prints from its NavigationCompleted handler is logged as
  // printing a loaded page.
  bag["loaded"] = true;
  complete(navigation_id, false, success, error, status);
}

void WebView::end_as_download(const Navigation& nav, long long navigation_id) {
  json download = nav.ending.value("download", json::object());
  download["Uri"] = nav.uri;
  // The lambda takes the number and not the view, so a late answer can be logged even when the
  // view is gone.
  const int v = view;
  auto answered = [v](json answer) { record({{"call", "DownloadStarting"}, {"view", v}, {"answer", answer}}); };
  // With download_first both events go out in one turn. Otherwise the download waits for a turn of
  // its own and is dropped if the view closes before it.
  if (nav.ending.value("download_first", false)) {
    start_download(this, download, answered);
    complete(navigation_id, false, false, kErrorAborted, 0);
    return;
  }
  complete(navigation_id, false, false, kErrorAborted, 0);
  ComPtr<WebView> self(this);
  post([self, download, answered] {
    if (!self->closed) start_download(self.Get(), download, answered);
  });
}

void WebView::complete(long long navigation_id, bool frame, bool success, int error, int status) {
  auto args = make<NavigationCompletedArgs>();
  args->view = view;
  args->bag = {
      {"IsSuccess", success}, {"WebErrorStatus", error}, {"NavigationId", navigation_id}, {"HttpStatusCode", status}};
  const char* event = frame ? "FrameNavigationCompleted" : "NavigationCompleted";
  // Source is not touched here, so a cancelled, stopped or downloaded load is logged with the
  // address of the page that stayed.
  record({{"call", event},
          {"view", view},
          {"success", success},
          {"status", status},
          {"error", error},
          {"uri", bag["Source"]}});
  if (!frame) mark_first("navigation_completed");
  raise<ICoreWebView2NavigationCompletedEventHandler>(event, [&](auto* h) { return h->Invoke(this, args.Get()); });
}

// True means that a filter matched and the outcome comes through answered. False means that no
// filter wanted the request: answered is not called and the caller has to supply the outcome, as
// load does.
bool WebView::request_resource(json request, std::function<void(json)> answered) {
  std::string uri = request.value("Uri", "");
  int context = request.value("ResourceContext", 1);
  unsigned kind = request.value("RequestedSourceKind", 1u);
  bool matched = false;
  // A filter has to match in address, context and kind. kinds is a set of bits: 5 & 4 gives 4, a
  // match, while 6 & 1 gives 0. Several matching filters still cause one event.
  for (auto& f : filters_)
    if (wildcard(f.uri.c_str(), uri.c_str()) && (f.context == kContextAll || f.context == context) && (f.kinds & kind))
      matched = true;
  if (!matched) return false;
  auto args = make<ResourceArgs>(request);
  args->view = view;
  ResourceArgs* raw = args.Get();
  // Set before the raise, since a handler may finish the answer. It holds the arguments by plain
  // pointer: a counted one, stored inside the object it points to, would keep that object alive
  // for good.
  raw->when_done = [raw, answered, uri, this] {
    json answer = raw->answer();
    record({{"call", "WebResourceResponse"}, {"view", view}, {"uri", uri}, {"answer", answer}});
    answered(answer);
  };
  raise<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested",
                                                       [&](auto* h) { return h->Invoke(this, args.Get()); });
  args->dispatched();
  return true;
}

// Needs a view that has not been released, as released resets settings and env; a closed one will
// do. handlers lists one name per registration, so a repeated name means several handlers.
json WebView::state() {
  json scripts = json::array();
  for (auto& [id_text, text] : scripts_) scripts.push_back({{"id", id_text}, {"script", text}});
  json filters = json::array();
  for (auto& f : filters_) filters.push_back({{"uri", f.uri}, {"context", f.context}, {"kinds", f.kinds}});
  return {{"view", view},
          {"title", window_title(parent)},
          {"closed", closed},
          {"source", bag["Source"]},
          {"settings", settings->bag},
          {"scripts", scripts},
          {"filters", filters},
          {"handlers", events.names()},
          {"exited", env->exited},
          {"bounds", {bounds.left, bounds.top, bounds.right, bounds.bottom}}};
}

void WebView::close() {
  // Reached from Controller::Close and again from Controller::released, so a second call has to do
  // nothing.
  if (closed) return;
  closed = true;
  // The view's renderer goes with it: a script it never ran is never answered (least
  // kind: the reference promises no completion for it).
  record({{"call", "closed"}, {"view", view}, {"hung", hung_}, {"scripts_unanswered", held_scripts_.size()}});
  held_scripts_.clear();
  hung_ = false;
  // Without this the timer would go on firing until the view is released, since hang_tick still
  // finds a closed view in the list.
  if (hang_timer_) {
    KillTimer(nullptr, hang_timer_);
    hang_timers().erase(hang_timer_);
    hang_timer_ = 0;
  }
  events.clear();
  // A closed view raises nothing more, its frames' Destroyed included.
  for (auto& f : frames_) {
    // The host may hold the frame beyond this point; the flag makes its message calls fail from
    // now on.
    f->destroyed = true;
    f->events.clear();
  }
  frames_.clear();
}

Frame* WebView::frame(int id) {
  for (auto& f : frames_)
    if (f->id() == id && !f->destroyed) return f.Get();
  return nullptr;
}

// The reference: ICoreWebView2_4's FrameCreated for the iframes of the top
// frame, ICoreWebView2Frame7's FrameCreated for "a new direct descendant
// iframe" of a frame. A runtime raises the view's event for nothing deeper,
// so neither does the stand-in.
Frame* WebView::add_frame(int parent_frame, const std::string& name) {
  // Parent 0 means the top frame. A parent that is unknown or destroyed gives null, with no frame
  // made and no event raised.
  Frame* holder = parent_frame ? frame(parent_frame) : nullptr;
  if (parent_frame && !holder) return nullptr;
  auto made = make<Frame>(view, name);
  // Stored before the event, so frame() already finds it when the host's handler runs. The list
  // holds the reference behind the plain pointer returned at the end.
  frames_.push_back(made);
  auto args = make<FrameCreatedArgs>(made.Get());
  args->view = view;
  record({{"call", "FrameCreated"}, {"view", view}, {"frame", made->id()}, {"parent", parent_frame}});
  if (holder)
    holder->raise<ICoreWebView2FrameChildFrameCreatedEventHandler>(
        "FrameCreated", [&](auto* h) { return h->Invoke(holder, args.Get()); });
  else
    raise<ICoreWebView2FrameCreatedEventHandler>("FrameCreated", [&](auto* h) { return h->Invoke(this, args.Get()); });
  return made.Get();
}

Frame::Frame(int view_id, const std::string& name) : Object("Frame") {
  view = view_id;
  bag["Name"] = name;
  bag["IsDestroyed"] = false;
  bag["FrameId"] = id();
}

HRESULT Frame::PostWebMessageAsJson(LPCWSTR message) {
  record({{"call", "PostWebMessageAsJson"},
          {"view", view},
          {"frame", id()},
          {"message", utf8(message)},
          {"destroyed", destroyed}});
  // The reference: a frame whose document has gone takes no more calls.
  return destroyed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT Frame::PostWebMessageAsString(LPCWSTR message) {
  record({{"call", "PostWebMessageAsString"}, {"view", view}, {"frame", id()}, {"message", utf8(message)}});
  return destroyed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

void Frame::destroy() {
  if (destroyed) return;
  // The bag says destroyed before the event and the member after it: a handler finds IsDestroyed
  // true, while a message it posts from there is still accepted.
  bag["IsDestroyed"] = true;
  record({{"call", "FrameDestroyed"}, {"view", view}, {"frame", id()}});
  ComPtr<Frame> keep(this);
  raise<ICoreWebView2FrameDestroyedEventHandler>("Destroyed", [&](auto* h) { return h->Invoke(this, nullptr); });
  destroyed = true;
  events.clear();
}

void WebView::released() {
  // Off the list first, so that find_view and a hang timer no longer reach a view that is being
  // taken apart.
  std::erase(views(), this);
  closed = true;
  frames_.clear();
  settings.Reset();
  env.Reset();
  Object::released();
}

// ---- controller -----------------------------------------------------------------------------------

Controller::Controller(Environment* env, HWND parent) : Object("Controller"), web(make<WebView>(env, parent)) {
  view = web->view;
  bag["IsVisible"] = true;
  bag["ZoomFactor"] = 1.0;
}

HRESULT Controller::get_Bounds(RECT* out) {
  if (!out) return E_POINTER;
  *out = web->bounds;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  record({{"call", "put_Bounds"}, {"view", view}, {"bounds", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
  web->bounds = bounds;
  return S_OK;
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  // The zoom goes into the bag without a record; the log shows this call as put_Bounds.
  bag["ZoomFactor"] = zoom;
  return put_Bounds(bounds);
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  record({{"call", "MoveFocus"}, {"view", view}, {"reason", static_cast<int>(reason)}});
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* out) {
  if (!out) return E_POINTER;
  *out = web->parent;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  record({{"call", "put_ParentWindow"}, {"view", view}});
  web->parent = parent;
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() { return S_OK; }

HRESULT Controller::Close() {
  record({{"call", "Close"}, {"view", view}});
  // The controller's own handlers are dropped before the view closes. A repeated Close is recorded
  // again but changes nothing more.
  events.clear();
  web->close();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** out) {
  if (!out) return E_POINTER;
  if (web->closed) {
    *out = nullptr;
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return give(web, out);
}

// A controller let go without Close is closed by the runtime.
void Controller::released() {
  // Closed before the reference goes, because the host may hold the view on its own: it is then
  // left with a closed view and not one that still raises events.
  web->close();
  web.Reset();
  Object::released();
}

}  // namespace standin
