#pragma once

// The options the runtime's environment is made with. The SDK's own helper
// needs a WRL that MinGW does not have, so these are written out here.

#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "WebView2.h"

namespace quillora::shell::win32 {

struct SchemeRegistration {
    std::wstring scheme;
    std::vector<std::wstring> allowed_origins;  // pages of these origins may request it; "*": any
    bool treat_as_secure = true;
    bool has_authority = true;  // scheme://host/path
};

struct EnvironmentSettings {
    std::wstring language;  // "pt-BR"
    std::vector<SchemeRegistration> schemes;
};

Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings);

}  // namespace quillora::shell::win32
