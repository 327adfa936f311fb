#pragma once

#include <string>

#include "quillora/shell/https_fetch.hpp"
#include "quillora/shell/result.hpp"

namespace quillora::shell::win32 {

// One GET over https through WinHTTP, the way the user's other programs reach
// the network: the system's proxy settings (automatic where the system offers
// it, else the user's own settings with WPAD and PAC), the system's certificate
// store, and the user's own logon for a proxy that asks for Negotiate or NTLM.
// Redirects stay on https. A reply of status 400 or above is an error; so is a
// body over the limit. No header of the program's own is sent.
Result<std::string> fetch_over_winhttp(const HttpsRequest& request);

}  // namespace quillora::shell::win32
