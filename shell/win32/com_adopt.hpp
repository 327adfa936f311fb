#pragma once

// The COM objects we write ourselves: their reference count, and their first
// reference handed to a ComPtr.

#include <windows.h>
#include <wrl/client.h>

#include <atomic>

namespace quillora::shell::win32 {

// Starts at the one reference adopt() takes over.
template <class Self>
class RefCounted {
protected:
    ULONG add_reference() { return ++references_; }
    ULONG release_reference(Self* self) {
        const ULONG left = --references_;
        if (left == 0) delete self;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

// A COM object of ours answering for each of its interfaces, IUnknown by the
// first. Self keeps its destructor private, with RefCounted<Self> its friend.
template <class Self, class First, class... Rest>
class ComObject : public First, public Rest..., protected RefCounted<Self> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(First))) {
            *object = static_cast<First*>(this);
        } else {
            (void)((IsEqualIID(iid, __uuidof(Rest)) && (*object = static_cast<Rest*>(this), true)) || ...);
        }
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return this->release_reference(static_cast<Self*>(this)); }
};

// MinGW's ComPtr::Attach adds a reference of its own (WRL's does not), so an
// object attached with it is never freed.

template <class Interface>
Microsoft::WRL::ComPtr<Interface> adopt(Interface* fresh) {
    Microsoft::WRL::ComPtr<Interface> owner;
    *owner.GetAddressOf() = fresh;
    return owner;
}

}  // namespace quillora::shell::win32
