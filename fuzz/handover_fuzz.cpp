// A second start's hand-over comes from another process of the user's, or from
// anything that can post a message to the running window. Any bytes: what is
// read is UTF-8 throughout and hands back exactly the bytes it came from.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillora/shell/handover.hpp"
#include "quillora/shell/unicode_text.hpp"

using namespace quillora;
using quillora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto handover = shell::decode_handover(bytes);
    if (!handover) return 0;
    require(shell::is_valid_utf8(handover->working_directory), "the working directory is UTF-8");
    for (const auto& argument : handover->arguments) {
        require(shell::is_valid_utf8(argument), "every argument is UTF-8");
        require(argument.find('\0') == std::string_view::npos, "no argument holds a NUL");
    }
    require(shell::encode_handover(*handover) == bytes, "what was read is what was sent");
    return 0;
}
