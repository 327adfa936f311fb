// A small host of the stand-in, for the stand-in's own test: it uses the loader as a
// shell does (environment, controller, NavigationStarting answered, a deferred new-window answer, handlers
// removed and the controller closed at the end), so that the test can see the channel,
// the answers and the ledger work under wine before it trusts them with the program.
// Run with "leak" it keeps one reference to its controller, which the ledger must show.
#include <windows.h>
#include <shlwapi.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <type_traits>

using Microsoft::WRL::ComPtr;

namespace {

// Drives the loader from a small window, as a chain of callbacks run by the message loop. The
// environment's completion asks for a controller, whose completion registers the event handlers
// and starts the first navigation; closing the window undoes all of it. The handlers share the
// file's globals, so the window must exist before the environment is requested, and the
// environment must be stored before a resource request can be answered. This template turns a
// std::function into a reference-counted COM callback for that purpose.
template <class Interface, class... Args>
class Handler : public Interface {
 public:
  // The interface's IID is passed in by hand because the class has no other way to know which one
  // it answers for.
  Handler(REFIID iid, std::function<HRESULT(Args...)> call) : iid_(iid), call_(std::move(call)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied to a local because refs_ no longer exists after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return call_(args...); }

 private:
  // Private, so a Handler cannot live on the stack or be deleted from outside; Release is the one
  // way it ends.
  virtual ~Handler() = default;
  IID iid_;
  std::function<HRESULT(Args...)> call_;
  // Starts at one, owned by whoever called new. It is a plain integer, so references must be taken
  // and dropped on a single thread.
  ULONG refs_ = 1;
};

// type_identity_t keeps the parameter out of template deduction, so a lambda or a function name
// converts to std::function while the argument types come from the explicit list.
template <class Interface, class... Args>
ComPtr<Interface> handler(REFIID iid, std::type_identity_t<std::function<HRESULT(Args...)>> call) {
  // MinGW's ComPtr::Attach adds a reference, so the new one is handed over by hand.
  ComPtr<Interface> out(new Handler<Interface, Args...>(iid, std::move(call)));
  // The count goes from 1 at new to 2 in the ComPtr constructor and back to 1 here, which leaves
  // the ComPtr as sole owner.
  out->Release();
  return out;
}

// Values from WM_APP up are left to applications, so this cannot clash with a system message.
constexpr UINT kCompleteDeferral = WM_APP + 7;

bool leak = false;
HWND window = nullptr;
ComPtr<ICoreWebView2Controller> controller;
ComPtr<ICoreWebView2> web;
// Filled in by the add calls and needed again by finish, which can remove a handler only by its
// token.
EventRegistrationToken starting{}, completed{}, new_window{}, frame_starting{}, requested{}, download{};
ComPtr<ICoreWebView2Environment> env;
// Carries the new-window deferral from its event handler to the posted message that completes it.
ComPtr<ICoreWebView2Deferral> held;

HRESULT on_starting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  std::wstring address = uri ? uri : L"";
  CoTaskMemFree(uri);
  // Refuses any address containing this word. The same function is registered for frame
  // navigations, so they follow the same rule.
  if (address.find(L"recusar") != std::wstring::npos) args->put_Cancel(TRUE);
  return S_OK;
}

// Answered later, from the message loop, as a shell that asks first would.
HRESULT on_new_window(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);
  args->GetDeferral(&held);
  // Posted rather than completed on the spot, so the event handler returns first and the answer is
  // truly a deferred one.
  PostMessageW(window, kCompleteDeferral, 0, 0);
  return S_OK;
}

std::wstring header(ICoreWebView2HttpRequestHeaders* headers, const wchar_t* name) {
  LPWSTR value = nullptr;
  // A missing header becomes "-" so that the answer still has something in its first place.
  if (FAILED(headers->GetHeader(name, &value)) || !value) return L"-";
  std::wstring out = value;
  CoTaskMemFree(value);
  return out;
}

// Answers sonda:// with what it was asked: "origin method body", as a shell serves its own pages.
HRESULT on_requested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  args->get_Request(&request);
  LPWSTR method = nullptr;
  request->get_Method(&method);
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  request->get_Headers(&headers);
  // With no Origin header, a GET without a body is answered "- GET ", the trailing space being the
  // separator before an empty body.
  std::wstring text = header(headers.Get(), L"Origin") + L" " + method;
  CoTaskMemFree(method);
  ComPtr<IStream> content;
  std::string body;
  if (SUCCEEDED(request->get_Content(&content)) && content) {
    char chunk[256];
    // Reads until a call fails or brings nothing: a body of 600 bytes can arrive as 256, 256, 88
    // and then 0.
    ULONG read = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) body.append(chunk, read);
  }
  // Narrows one character at a time, which keeps ASCII text intact. The body is appended as raw
  // bytes, without conversion.
  std::string answer(text.begin(), text.end());
  answer += " " + body;
  ComPtr<IStream> stream;
  // SHCreateMemStream copies the bytes, so the stream stays valid after the local string is gone.
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.data()), static_cast<UINT>(answer.size())));
  stream->Release();  // MinGW's Attach added one
  ComPtr<ICoreWebView2WebResourceResponse> response;
  env->CreateWebResourceResponse(stream.Get(), 200, L"OK", L"Content-Type: text/plain", &response);
  return args->put_Response(response.Get());
}

// Every download goes where the test said, beside the probe.
HRESULT on_download(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring target(path);
  // The + 1 keeps the backslash: "C:\t\probe.exe" becomes "C:\t\baixado.txt". With no backslash,
  // npos + 1 wraps to 0 and the bare file name remains.
  target = target.substr(0, target.find_last_of(L'\\') + 1) + L"baixado.txt";
  return args->put_ResultFilePath(target.c_str());
}

HRESULT on_controller(HRESULT result, ICoreWebView2Controller* made) {
  if (FAILED(result) || !made) return result;
  // The assignment takes a reference of its own, which keeps the controller beyond this callback.
  controller = made;
  controller->get_CoreWebView2(&web);
  RECT area;
  GetClientRect(window, &area);
  controller->put_Bounds(area);
  // The temporary ComPtr lets go at the end of the statement; from then on the registration's
  // reference is what keeps the handler alive.
  web->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler, on_starting)
          .Get(),
      &starting);
  // The handler does nothing by design of its body; what counts is that a registration is made
  // here and removed in finish.
  web->add_NavigationCompleted(
      handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { return S_OK; })
          .Get(),
      &completed);
  web->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
          .Get(),
      &new_window);
  web->add_FrameNavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler, on_starting)
          .Get(),
      &frame_starting);
  // WebResourceRequested is raised only for addresses that a filter takes, so the handler below
  // would stay silent without this.
  web->AddWebResourceRequestedFilter(L"sonda://*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  web->add_WebResourceRequested(handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                        ICoreWebView2WebResourceRequestedEventArgs*>(
                                    IID_ICoreWebView2WebResourceRequestedEventHandler, on_requested)
                                    .Get(),
                                &requested);
  // Download events belong to a later interface. If it is not offered, downloads are left alone,
  // and finish makes the same check before removing.
  ComPtr<ICoreWebView2_4> web4;
  if (SUCCEEDED(web->QueryInterface(IID_ICoreWebView2_4, &web4)))
    web4->add_DownloadStarting(
        handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>(
            IID_ICoreWebView2DownloadStartingEventHandler, on_download)
            .Get(),
        &download);
  // Comes last so that the first navigation already meets every handler and the filter.
  return web->Navigate(L"https://www.quillora.com.br/entrar");
}

HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) return result;
  // Kept beyond the callback because on_requested needs the environment to create its responses.
  env = environment;
  return environment->CreateCoreWebView2Controller(
      window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, on_controller)
                  .Get());
}

void finish() {
  // Still empty if the window closes before a controller arrived; the checks let finish run at
  // that stage too.
  if (web) {
    web->remove_NavigationStarting(starting);
    web->remove_NavigationCompleted(completed);
    web->remove_NewWindowRequested(new_window);
    web->remove_FrameNavigationStarting(frame_starting);
    web->remove_WebResourceRequested(requested);
    ComPtr<ICoreWebView2_4> web4;
    if (SUCCEEDED(web->QueryInterface(IID_ICoreWebView2_4, &web4))) web4->remove_DownloadStarting(download);
  }
  // Closed after the handlers are removed and while the reference is still held.
  if (controller) controller->Close();
  // This extra reference has no matching Release, so the Reset below leaves the count one too
  // high.
  if (leak && controller) controller->AddRef();
  web.Reset();
  controller.Reset();
  env.Reset();
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kCompleteDeferral:
      // Complete has to precede Reset: releasing a deferral that was not completed is recorded as
      // a fault, and so is completing it twice.
      if (held) held->Complete();
      held.Reset();
      return 0;
    case WM_CLOSE:
      // Runs before DestroyWindow so that the controller is closed while its parent window still
      // exists.
      finish();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  leak = command_line && std::wstring(command_line) == L"leak";
  // WebView2 needs a single-threaded apartment with a message loop, since its callbacks arrive on
  // this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"StandInProbe";
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&wc);
  window = CreateWindowExW(0, wc.lpszClassName, L"Sonda", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480, 320,
                           nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);
  // Success here means only that the request was accepted; the environment arrives later, through
  // the loop below.
  HRESULT hr = CreateCoreWebView2EnvironmentWithOptions(
      nullptr, nullptr, nullptr,
      handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, on_environment)
          .Get());
  if (FAILED(hr)) return 3;
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
  // both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // On the WM_CLOSE path finish has already released the browser objects, before WM_QUIT ended the
  // loop.
  CoUninitialize();
  return 0;
}
