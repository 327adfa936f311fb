// The Win32 backend's fetch as the update check makes it, for the fetch test:
//   https_fetch_probe URL WHOLE_EXCHANGE_MS BODY_LIMIT REDIRECTS
// prints "ok" and the body, or "error" and the error's text, on standard output.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "https_fetch.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: https_fetch_probe URL WHOLE_EXCHANGE_MS BODY_LIMIT REDIRECTS\n", stderr);
        return 2;
    }
    quillora::shell::HttpsRequest request;
    request.url = argv[1];
    request.whole_exchange = std::chrono::milliseconds(std::strtoll(argv[2], nullptr, 10));
    request.body_limit = std::strtoull(argv[3], nullptr, 10);
    request.redirects = std::strtol(argv[4], nullptr, 10);
    const auto fetched = quillora::shell::win32::fetch_over_winhttp(request);
    if (!fetched) {
        std::printf("error\n%s\n", fetched.error().description.c_str());
        return 1;
    }
    std::printf("ok\n%s", fetched.value().c_str());
    return 0;
}
