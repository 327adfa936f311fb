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

// MinGW's ComPtr::Attach adds a reference of its own (WRL's does not), so an
// object attached with it is never freed.

template <class Interface>
Microsoft::WRL::ComPtr<Interface> adopt(Interface* fresh) {
    Microsoft::WRL::ComPtr<Interface> owner;
    *owner.GetAddressOf() = fresh;
    return owner;
}

}  // namespace quillora::shell::win32
