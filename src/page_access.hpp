#pragma once

// Which native commands pages may call, in which windows, from which origins.
// Fixed when the program is built; read-only afterwards, from any thread.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillora {

// The origin of the page that made a call, as the engine reported it.
struct CallerOrigin {
    enum class Kind {
        BuiltinPages,  // served by the shell from the compiled-in pages
        Web,           // scheme://host[:port]
        Opaque,        // "null" (data:, sandboxed frames), absent, or unreadable
    };
    Kind kind = Kind::Opaque;
    std::string scheme;
    std::string host;
    std::optional<std::string> port;  // only a non-default port is ever written out

    bool operator==(const CallerOrigin&) const = default;
};

// Reads a serialised origin ("https://www.quillora.com.br"). Anything that is
// not exactly scheme "://" host [":" port] counts as opaque.
CallerOrigin classify_origin(std::optional<std::string_view> serialised);

// An entry's origin: the built-in pages, or the URL pattern scheme://host/*.
struct OriginRule {
    enum class Kind { BuiltinPages, UrlPattern };
    Kind kind = Kind::BuiltinPages;
    std::string_view scheme;
    std::string_view host;
};

struct GrantEntry {
    std::string_view command;
    std::string_view window_label;  // exact: there are no wildcards
    OriginRule origin;
};

enum class Access { Allowed, UnknownCommand, Refused };

// The grant's judgement of one call; frames are judged by their own origin.
Access judge_page_access(std::span<const GrantEntry> grant, std::string_view command, std::string_view window_label,
                         const CallerOrigin& origin);

// imprimir from the main window, for the built-in pages and the service's
// pages on either service host. Nothing else, for anyone.
std::span<const GrantEntry> page_access_grant();

}  // namespace quillora
