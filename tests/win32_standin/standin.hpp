// The stand-in runtime's common parts: text, the test channel, the UI-thread queue,
// the live-object ledger and the COM object base every stand-in object is made from.
#pragma once

#include "standin_bases.hpp"

#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace standin {

using json = nlohmann::json;
using Microsoft::WRL::ComPtr;

std::string utf8(LPCWSTR text);
std::wstring wide(const std::string& text);
LPWSTR co_copy(const std::string& text);  // CoTaskMemAlloc'd, as the runtime hands out

// The test channel. Without a test every record is dropped.
void record(json call);
void fault(const std::string& what, json detail = json::object());
void reply(long long id, json answer);
std::wstring own_folder();
json config();
// A failure the test asked for by name in the settings ({"hr": ..., "times": n}):
// its HRESULT while times remain, S_OK after.
HRESULT planned_failure(const char* name);
// The host's calls of RegisterApplicationRestart, seen through its import table
// (wine keeps nothing to read back): [{"command", "flags"}].
json restart_registrations();

// Runs on the thread that made the first environment, as the runtime raises its events.
void post(std::function<void()> work);
void start_queue();

void born(const char* kind);
void died(const char* kind);
json ledger();
int next_id();

// Token and handler kept per registration; handlers are released on remove or close.
class EventTable {
 public:
  HRESULT add(const char* event, IUnknown* handler, EventRegistrationToken* token);
  bool remove(const char* event, EventRegistrationToken token);
  std::vector<ComPtr<IUnknown>> handlers(const char* event) const;
  json names() const;
  void clear();

 private:
  struct Entry {
    long long token;
    std::string event;
    ComPtr<IUnknown> handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Never freed: a Release after the last one, or an AddRef on a released object,
// must be seen rather than corrupt memory.
template <class Base>
class Object : public Base {
 public:
  explicit Object(const char* kind) : kind_(kind), id_(next_id()) { born(kind); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || Base::standin_answers(iid)) {
      *out = static_cast<Base*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    if (refs_.load() == 0) fault("AddRef on a released object", {{"kind", kind_}, {"object", id_}});
    return ++refs_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG before = refs_.load();
    if (before == 0) {
      fault("Release of a released object", {{"kind", kind_}, {"object", id_}});
      return 0;
    }
    ULONG now = --refs_;
    if (now == 0) {
      died(kind_);
      released();
    }
    return now;
  }

  const char* kind() const { return kind_; }
  int id() const { return id_; }
  int view = 0;  // which view a record belongs to
  json bag = json::object();
  EventTable events;

  template <class Handler, class Call>
  void raise(const char* event, Call call) {
    for (auto& handler : events.handlers(event)) {
      HRESULT hr = call(static_cast<Handler*>(handler.Get()));
      if (FAILED(hr))
        record({{"call", "handler_failed"}, {"event", event}, {"view", view}, {"hr", static_cast<long>(hr)}});
    }
  }

 protected:
  virtual ~Object() = default;
  // Drops what the object holds once the last reference is gone.
  virtual void released() { events.clear(); }

  HRESULT standin_add(const char* event, IUnknown* handler, EventRegistrationToken* token) override {
    if (!handler || !token) return E_POINTER;
    record({{"call", "add"}, {"kind", kind_}, {"event", event}, {"view", view}});
    return events.add(event, handler, token);
  }
  HRESULT standin_remove(const char* event, EventRegistrationToken token) override {
    bool found = events.remove(event, token);
    record({{"call", "remove"}, {"kind", kind_}, {"event", event}, {"view", view}, {"known", found}});
    return S_OK;
  }
  HRESULT standin_deferral(ICoreWebView2Deferral**) override { return standin_not_implemented("GetDeferral"); }
  HRESULT standin_put(const char* name, json value) override {
    record({{"call", "put"}, {"kind", kind_}, {"name", name}, {"value", value}, {"view", view}});
    bag[name] = std::move(value);
    return S_OK;
  }
  HRESULT standin_get_bool(const char* name, BOOL* out) override {
    if (!out) return E_POINTER;
    *out = bag.value(name, false) ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT standin_get_text(const char* name, LPWSTR* out) override {
    if (!out) return E_POINTER;
    *out = co_copy(bag.value(name, std::string()));
    return S_OK;
  }
  HRESULT standin_get_number(const char* name, long long* out) override {
    *out = bag.value(name, 0LL);
    return S_OK;
  }
  HRESULT standin_get_double(const char* name, double* out) override {
    if (!out) return E_POINTER;
    *out = bag.value(name, 0.0);
    return S_OK;
  }
  HRESULT standin_not_implemented(const char* method) override {
    record({{"call", "not_implemented"}, {"kind", kind_}, {"method", method}, {"view", view}});
    return E_NOTIMPL;
  }

 private:
  const char* kind_;
  int id_;
  std::atomic<ULONG> refs_{1};
};

// Takes over the one reference a new or returned object comes with. MinGW's
// ComPtr::Attach adds a reference of its own, unlike WRL's, so it is not used.
template <class T>
ComPtr<T> adopt(T* object) {
  ComPtr<T> p(object);
  if (object) object->Release();
  return p;
}

// Made with one reference, which the maker hands on or releases.
template <class T, class... A>
ComPtr<T> make(A&&... args) {
  return adopt(new T(std::forward<A>(args)...));
}

// CopyTo needs __uuidof, which MinGW knows only for its own interfaces.
template <class T, class I>
HRESULT give(const ComPtr<T>& object, I** out) {
  *out = object.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Event arguments: the answer is read once the handlers have returned and every
// deferral taken has been completed
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2deferral).
template <class Base>
class Args : public Object<Base> {
 public:
  explicit Args(const char* kind) : Object<Base>(kind) {}
  std::function<void()> when_done;

  void dispatched() {
    dispatched_ = true;
    settle();
  }
  void deferral_completed() {
    --pending_;
    settle();
  }
  int deferrals_taken() const { return taken_; }

 protected:
  HRESULT standin_deferral(ICoreWebView2Deferral** out) override;

 private:
  void settle() {
    if (dispatched_ && pending_ == 0 && when_done) {
      auto done = std::move(when_done);
      when_done = nullptr;
      done();
    }
  }
  int pending_ = 0;
  int taken_ = 0;
  bool dispatched_ = false;
  template <class>
  friend class ArgsDeferral;
};

template <class ArgsType>
class ArgsDeferral : public Object<Base_ICoreWebView2Deferral> {
 public:
  explicit ArgsDeferral(ArgsType* args) : Object("Deferral"), args_(args) { view = args->view; }
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (completed_) {
      fault("deferral completed twice", {{"view", view}});
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    completed_ = true;
    record({{"call", "deferral_completed"}, {"kind", args_->kind()}, {"view", view}});
    args_->deferral_completed();
    return S_OK;
  }

 protected:
  void released() override {
    if (!completed_) fault("deferral released without Complete", {{"kind", args_->kind()}, {"view", view}});
    args_.Reset();
    Object::released();
  }

 private:
  ComPtr<ArgsType> args_;
  bool completed_ = false;
};

template <class Base>
HRESULT Args<Base>::standin_deferral(ICoreWebView2Deferral** out) {
  if (!out) return E_POINTER;
  ++pending_;
  ++taken_;
  record({{"call", "deferral_taken"}, {"kind", this->kind()}, {"view", this->view}});
  *out = make<ArgsDeferral<Args<Base>>>(this).Detach();
  return S_OK;
}

}  // namespace standin
