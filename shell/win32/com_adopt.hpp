#pragma once

// A new COM object's first reference, handed to a ComPtr. MinGW's
// ComPtr::Attach adds a reference of its own (WRL's does not), so an object
// attached with it is never freed.

#include <wrl/client.h>

namespace quillora::shell::win32 {

template <class Interface>
Microsoft::WRL::ComPtr<Interface> adopt(Interface* fresh) {
    Microsoft::WRL::ComPtr<Interface> owner;
    *owner.GetAddressOf() = fresh;
    return owner;
}

}  // namespace quillora::shell::win32
