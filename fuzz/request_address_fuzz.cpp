// The addresses an engine reports of a request or a sending document are the
// page's to choose. Any text: the path is one, a decoded name is UTF-8 with no
// NUL or the text as sent, and an origin that is read writes back as the
// engine's own serialisation, which reads again as the same origin.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillora/shell/request_address.hpp"
#include "quillora/shell/unicode_text.hpp"

using namespace quillora;
using quillora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = shell::url_path(text);
    require(path.find_first_of("?#") == std::string::npos, "the query and fragment are left out");

    const std::string decoded = shell::percent_decoded(text);
    require(decoded == text || (shell::is_valid_utf8(decoded) && decoded.find('\0') == std::string::npos),
            "a decoded name is UTF-8 with no NUL, or the text as sent");

    const auto origin = shell::site_origin_of(text);
    if (!origin) return 0;
    require(!origin->host.empty(), "an origin has a host");
    require(!(origin->scheme == "https" && origin->port == 443) && !(origin->scheme == "http" && origin->port == 80),
            "a scheme's own port is written as none");
    const std::string written = shell::origin_text(*origin);
    const auto again = shell::site_origin_of(written + "/");
    require(again && *again == *origin, "the written origin reads as the same");
    return 0;
}
