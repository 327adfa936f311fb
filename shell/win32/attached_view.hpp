#pragma once

#include <windows.h>
#include <wrl/client.h>

#include "WebView2.h"

namespace quillora::shell::win32 {

// The runtime objects a window's parts attach to; made anew after the
// runtime's browser process has gone.
struct AttachedView {
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
    Microsoft::WRL::ComPtr<ICoreWebView2> view;
};

}  // namespace quillora::shell::win32
