#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora::shell {

// A URL as the engine has normalised it (WHATWG: scheme lower-cased, and for
// special schemes the host lower-cased and in ASCII form).
struct Url {
    std::string scheme;               // text before the first ':'
    std::optional<std::string> host;  // IPv6 literals keep their brackets
    std::string text;                 // the whole serialised URL

    bool operator==(const Url&) const = default;
};

// Splits a serialised URL into its parts. Lower-cases the scheme, and the host
// of special schemes, as the engine's parser does; on text the engine already
// normalised this changes nothing. Returns nothing when there is no scheme.
std::optional<Url> split_url(std::string_view text);

}  // namespace quillora::shell
