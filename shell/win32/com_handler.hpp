#pragma once

// The runtime's event and completion handlers as lambdas. MinGW's WRL has no
// Callback<>, so this is the one COM object of that kind we write.

#include <windows.h>
#include <wrl/client.h>

#include <exception>
#include <functional>
#include <utility>

#include "com_adopt.hpp"
#include "quillora/shell/failure_log.hpp"

namespace quillora::shell::win32 {

template <class Interface, class Invoke>
class ComHandler;

template <class Interface, class... Args>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)>, Interface> {
public:
    explicit ComHandler(std::function<HRESULT(Args...)> run) : run_(std::move(run)) {}

    // Nothing thrown may unwind into the runtime's frames: it is logged, and the
    // runtime told that the handler failed.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        // A handler may remove itself while it runs (a frame let go in its own
        // Destroyed), and the runtime need not hold it over the call.
        const Microsoft::WRL::ComPtr<Interface> running(this);
        try {
            return run_ ? run_(args...) : S_OK;
        } catch (const std::exception& error) {
            log_failure("an event handler failed", error.what());
            return E_FAIL;
        } catch (...) {
            log_failure("an event handler failed", "an unknown exception");
            return E_UNEXPECTED;
        }
    }

private:
    friend class RefCounted<ComHandler>;
    ~ComHandler() = default;
    std::function<HRESULT(Args...)> run_;
};

template <class Interface>
using HandlerOf = ComHandler<Interface, decltype(&Interface::Invoke)>;

// The handler starts with the one reference the ComPtr takes over.
template <class Interface, class Function>
Microsoft::WRL::ComPtr<Interface> make_handler(Function&& function) {
    return adopt<Interface>(new HandlerOf<Interface>(std::forward<Function>(function)));
}

}  // namespace quillora::shell::win32
