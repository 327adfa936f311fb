#pragma once

// The runtime's event and completion handlers as lambdas. MinGW's WRL has no
// Callback<>, so this is the one COM object of that kind we write.

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace quillora::shell::win32 {

template <class Interface, class Invoke>
class ComHandler;

template <class Interface, class... Args>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
public:
    explicit ComHandler(std::function<HRESULT(Args...)> run) : run_(std::move(run)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return run_ ? run_(args...) : S_OK; }

private:
    ~ComHandler() = default;
    std::function<HRESULT(Args...)> run_;
    std::atomic<ULONG> references_{1};
};

template <class Interface>
using HandlerOf = ComHandler<Interface, decltype(&Interface::Invoke)>;

// The handler starts with the one reference the ComPtr takes over.
template <class Interface, class Function>
Microsoft::WRL::ComPtr<Interface> make_handler(Function&& function) {
    Microsoft::WRL::ComPtr<Interface> handler;
    handler.Attach(new HandlerOf<Interface>(std::forward<Function>(function)));
    return handler;
}

}  // namespace quillora::shell::win32
