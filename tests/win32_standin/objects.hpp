// The stand-in's environment, controller, web view and the objects they hand out.
#pragma once

#include "standin.hpp"

#include <map>

namespace standin {

class WebView;
class Controller;

class Environment : public Object<Base_ICoreWebView2Environment15> {
 public:
  explicit Environment(json made);
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerWithOptions(HWND parent, ICoreWebView2ControllerOptions*,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override;
  // The browser process is gone: every view fails, and so does any new controller.
  void browser_exited();
  bool exited = false;
  json made;
};

class Settings : public Object<Base_ICoreWebView2Settings9> {
 public:
  Settings();
};

// A top-level navigation, from Navigate or raised by the test as a page would.
struct Navigation {
  std::string uri;
  bool user_initiated = false;
  bool redirected = false;
  bool frame = false;
  int kind = 2;                       // COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT
  json ending = json::object();       // how the document's load ends, as the test asks (view.cpp)
  std::function<void(json)> decided;  // the NavigationStarting answer
};

class Frame;

class WebView : public Object<Base_ICoreWebView2_29> {
 public:
  WebView(Environment* env, HWND parent);
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override;
  HRESULT STDMETHODCALLTYPE Print(ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** out) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override;

  void navigate(Navigation nav);
  // A frame of this view's page: FrameCreated on the view for one of the top
  // frame's, on its parent frame for one further down.
  Frame* add_frame(int parent_frame, const std::string& name);
  Frame* frame(int id);
  // Raises WebResourceRequested when a filter takes the address; false when none does.
  bool request_resource(json request, std::function<void(json)> answered);
  json state();
  void close();
  // The page's script stops answering (ProcessFailed raised every `every_ms`), or answers again.
  void hang(bool hung, int every_ms);
  void stop_loading(const char* by);  // Stop(), or the page's own window.stop()

  bool closed = false;
  HWND parent;
  ComPtr<Environment> env;
  ComPtr<Settings> settings;
  RECT bounds{};

 protected:
  void released() override;

 private:
  bool usable(const char* method);
  void load(Navigation nav, long long navigation_id);
  void complete(long long navigation_id, bool frame, bool success, int error, int status);
  void show(const Navigation& nav, long long navigation_id, bool success, int error, int status, bool error_page);
  void end_as_download(const Navigation& nav, long long navigation_id);
  void raise_unresponsive();
  long long stalled_ = 0;  // a load that ends only when stopped
  bool hung_ = false;
  UINT_PTR hang_timer_ = 0;
  std::vector<ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>> held_scripts_;
  struct Filter {
    std::string uri;
    int context;
    unsigned kinds;
  };
  std::vector<Filter> filters_;
  std::vector<ComPtr<Frame>> frames_;
  std::map<std::string, std::string> scripts_;
  int next_script_ = 0;
  long long next_navigation_ = 0;
};

// An iframe of a view's page. It holds its view by number only: the view holds it.
class Frame : public Object<Base_ICoreWebView2Frame7> {
 public:
  Frame(int view_id, const std::string& name);
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  void destroy();  // its document is gone: Destroyed, then nothing more
  bool destroyed = false;
};

class Controller : public Object<Base_ICoreWebView2Controller4> {
 public:
  Controller(Environment* env, HWND parent);
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override;
  ComPtr<WebView> web;

 protected:
  void released() override;
};

// Every view alive, by number, for the test's commands.
WebView* find_view(int id);
std::vector<WebView*> all_views();

}  // namespace standin
