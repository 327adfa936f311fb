#pragma once

// Ownership of GObject references and signal connections.

#include <glib-object.h>

#include <utility>
#include <vector>

namespace quillora::shell::gtk {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own.
    static GObjectPtr retain(T* object) {
        if (object) g_object_ref(object);
        return GObjectPtr(object);
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_) g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Frees a GError on every path out of a scope.
class GErrorPtr {
public:
    GErrorPtr() = default;
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    ~GErrorPtr() {
        if (error_) g_error_free(error_);
    }
    GError** out() { return &error_; }
    const char* message() const { return error_ ? error_->message : "unknown error"; }
    explicit operator bool() const { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

// Connects a C++ callable to a signal; the callable lives until the
// instance is finalised or the signal is disconnected.
template <class Signature, class F>
gulong connect(gpointer instance, const char* signal, F function, GConnectFlags flags = {});

template <class R, class... Args, class F>
gulong connect_impl(gpointer instance, const char* signal, F function, R (*)(Args...), GConnectFlags flags) {
    auto* heap = new F(std::move(function));
    const auto trampoline = +[](Args... args, gpointer data) -> R { return (*static_cast<F*>(data))(args...); };
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(trampoline), heap, +[](gpointer data, GClosure*) { delete static_cast<F*>(data); },
        flags);
}

template <class Signature, class F>
gulong connect(gpointer instance, const char* signal, F function, GConnectFlags flags) {
    return connect_impl(instance, signal, std::move(function), static_cast<Signature*>(nullptr), flags);
}

// Signal connections that end with their owner, not with the instance: a
// handler whose data is the owner can never run once the owner has gone, even
// when the instance lives on elsewhere. Holds each instance until then.
class SignalConnections {
public:
    SignalConnections() = default;
    SignalConnections(const SignalConnections&) = delete;
    SignalConnections& operator=(const SignalConnections&) = delete;
    ~SignalConnections() { disconnect_all(); }

    void add(gpointer instance, gulong handler) {
        if (handler) connections_.push_back({GObjectPtr<GObject>::retain(G_OBJECT(instance)), handler});
    }
    template <class Signature, class F>
    void connect(gpointer instance, const char* signal, F function) {
        add(instance, gtk::connect<Signature>(instance, signal, std::move(function)));
    }
    // After the instance's own class handler.
    template <class Signature, class F>
    void connect_after(gpointer instance, const char* signal, F function) {
        add(instance, gtk::connect<Signature>(instance, signal, std::move(function), G_CONNECT_AFTER));
    }
    void disconnect_all() {
        for (auto& [instance, handler] : connections_)
            if (g_signal_handler_is_connected(instance.get(), handler))
                g_signal_handler_disconnect(instance.get(), handler);
        connections_.clear();
    }

private:
    struct Connection {
        GObjectPtr<GObject> instance;
        gulong handler;
    };
    std::vector<Connection> connections_;
};

}  // namespace quillora::shell::gtk
