#pragma once

// What a second start hands to the running instance (on Windows, through
// WM_COPYDATA): its working directory and arguments as UTF-8, each ended by a
// NUL. It comes from another process, so it is read as outside input.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::shell {

// WM_COPYDATA's dwData for a hand-over: another sender's data is not read.
inline constexpr unsigned long handover_tag = 0x51484f31;  // "QHO1"

struct Handover {
    std::string working_directory;
    std::vector<std::string> arguments;
    bool operator==(const Handover&) const = default;
};

std::string encode_handover(const Handover& handover);
// None unless the bytes are exactly such a text of UTF-8.
std::optional<Handover> decode_handover(std::string_view bytes);

}  // namespace quillora::shell
