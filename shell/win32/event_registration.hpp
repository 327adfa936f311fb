#pragma once

// An event handler added to a runtime object, removed again when this goes:
// a part's handlers cannot outlive the part.

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <string_view>
#include <utility>

#include "com_handler.hpp"
#include "hresult_error.hpp"
#include "quillora/shell/result.hpp"

#include "WebView2.h"

namespace quillora::shell::win32 {

class EventRegistration {
public:
    EventRegistration() = default;
    explicit EventRegistration(std::function<void()> remove) : remove_(std::move(remove)) {}
    EventRegistration(EventRegistration&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    EventRegistration& operator=(EventRegistration&& other) noexcept {
        if (this != &other) {
            release();
            remove_ = std::exchange(other.remove_, {});
        }
        return *this;
    }
    EventRegistration(const EventRegistration&) = delete;
    EventRegistration& operator=(const EventRegistration&) = delete;
    ~EventRegistration() { release(); }

    void release() {
        if (auto remove = std::exchange(remove_, {})) remove();
    }

private:
    std::function<void()> remove_;
};

// subscribe(view, &ICoreWebView2::add_X, &ICoreWebView2::remove_X, [](ICoreWebView2*, Args*) {...})
template <class Source, class Owner, class Handler, class Function>
Result<EventRegistration> subscribe(const Microsoft::WRL::ComPtr<Source>& source,
                                    HRESULT (STDMETHODCALLTYPE Owner::*add)(Handler*, EventRegistrationToken*),
                                    HRESULT (STDMETHODCALLTYPE Owner::*remove)(EventRegistrationToken),
                                    Function&& function, std::string_view event_name) {
    Microsoft::WRL::ComPtr<Owner> owner = source;
    if (!owner) return Error{std::string(event_name) + ": not offered by this runtime"};
    auto handler = make_handler<Handler>(std::forward<Function>(function));
    EventRegistrationToken token{};
    const HRESULT added = (owner.Get()->*add)(handler.Get(), &token);
    if (FAILED(added)) return hresult_error(event_name, added);
    return EventRegistration([owner, remove, token] { (void)(owner.Get()->*remove)(token); });
}

// Kept in the part's own slot, for a function of the event's arguments alone:
// subscribe(part->slot_, view, &I::add_X, &I::remove_X, [part](Args* a) { ... }, "X").
template <class Source, class Owner, class Handler, class Function>
Result<void> subscribe(EventRegistration& slot, const Microsoft::WRL::ComPtr<Source>& source,
                       HRESULT (STDMETHODCALLTYPE Owner::*add)(Handler*, EventRegistrationToken*),
                       HRESULT (STDMETHODCALLTYPE Owner::*remove)(EventRegistrationToken), Function&& function,
                       std::string_view event_name) {
    auto registration = subscribe(
        source, add, remove,
        [function = std::forward<Function>(function)](auto*, auto* args) {
            function(args);
            return S_OK;
        },
        event_name);
    if (!registration) return registration.error();
    slot = std::move(registration.value());
    return {};
}

// The same for a part's method: subscribe(part->slot_, view, &I::add_X, &I::remove_X, part, &Part::x, "X").
template <class Source, class Owner, class Handler, class Part, class Args>
Result<void> subscribe(EventRegistration& slot, const Microsoft::WRL::ComPtr<Source>& source,
                       HRESULT (STDMETHODCALLTYPE Owner::*add)(Handler*, EventRegistrationToken*),
                       HRESULT (STDMETHODCALLTYPE Owner::*remove)(EventRegistrationToken), Part* part,
                       void (Part::*method)(Args*), std::string_view event_name) {
    return subscribe(
        slot, source, add, remove, [part, method](Args* args) { (part->*method)(args); }, event_name);
}

}  // namespace quillora::shell::win32
