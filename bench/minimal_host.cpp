// The least a WebView2 host does, as the bench's floor for Quillora.exe: a window, an
// environment, a controller and one Navigate. It ends once that navigation has
// completed, or, with --stay, when its window is closed.
#include <windows.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <string>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// One COM handler around a function, for each completion and event used here.
// MinGW knows __uuidof only for its own interfaces, so the IID is given.
template <class Interface, const IID& kIid, class... Args>
class Handler : public Interface {
public:
    explicit Handler(HRESULT (*call)(Args...)) : call_(call) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kIid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return call_(args...); }

private:
    virtual ~Handler() = default;
    HRESULT (*call_)(Args...);
    ULONG refs_ = 1;
};

// The caller's reference is dropped once the runtime has taken its own.
template <class Interface, const IID& kIid, class... Args>
ComPtr<Interface> handler(HRESULT (*call)(Args...)) {
    ComPtr<Interface> out(new Handler<Interface, kIid, Args...>(call));
    out->Release();  // MinGW's ComPtr took a reference of its own
    return out;
}

HWND window = nullptr;
bool stay = false;
int show_command = SW_SHOWDEFAULT;
int status = 0;  // 1 once the runtime has failed, the window then closed

HRESULT give_up() {
    status = 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return S_OK;
}
ComPtr<ICoreWebView2Controller> controller;
ComPtr<ICoreWebView2> view;
EventRegistrationToken completed_token{};

HRESULT navigation_completed(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
    if (!stay) PostMessageW(window, WM_CLOSE, 0, 0);
    return S_OK;
}

HRESULT controller_made(HRESULT result, ICoreWebView2Controller* made) {
    if (FAILED(result) || !made) return give_up();
    controller = made;
    RECT bounds;
    GetClientRect(window, &bounds);
    controller->put_Bounds(bounds);
    controller->get_CoreWebView2(&view);
    view->add_NavigationCompleted(
        handler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler>(
            navigation_completed)
            .Get(),
        &completed_token);
    if (FAILED(view->Navigate(L"https://www.quillora.com.br/entrar"))) give_up();
    return S_OK;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            if (controller) {
                RECT bounds;
                GetClientRect(hwnd, &bounds);
                controller->put_Bounds(bounds);
            }
            return 0;
        case WM_DESTROY:
            if (view) view->remove_NavigationCompleted(completed_token);
            if (controller) controller->Close();
            view.Reset();
            controller.Reset();
            PostQuitMessage(status);
            return 0;
        default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// The window once the runtime is on its way, as Quillora.exe makes its own.
HRESULT environment_made(HRESULT result, ICoreWebView2Environment* environment) {
    window = CreateWindowExW(0, L"MinimalWebViewHost", L"Minimal host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 1280, 820, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, show_command);
    if (FAILED(result) || !environment) return give_up();
    if (FAILED(environment->CreateCoreWebView2Controller(
            window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(controller_made)
                        .Get())))
        give_up();
    return S_OK;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int show) {
    stay = std::wstring(command_line).find(L"--stay") != std::wstring::npos;
    show_command = show;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WNDCLASSW kind{};
    kind.lpfnWndProc = window_proc;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    kind.lpszClassName = L"MinimalWebViewHost";
    RegisterClassW(&kind);
    if (FAILED(CreateCoreWebView2EnvironmentWithOptions(
            nullptr, nullptr, nullptr,
            handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                    IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(environment_made)
                .Get())))
        return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return static_cast<int>(message.wParam);
}
