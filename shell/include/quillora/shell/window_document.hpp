#pragma once

// A document a window was given as bytes, served from memory under the shell's
// own scheme at an address of that window alone: no other view gets it.

#include <string>
#include <string_view>

namespace quillora::shell {

inline constexpr std::string_view window_document_path = "/documento";

// "quillora://<label>/documento"
std::string window_document_address(std::string_view label);

// Sent with the document: an opaque origin of its own, as a data: address
// gives, so it reaches no cookie, storage or grant of any other page.
inline constexpr std::string_view window_document_policy =
    "sandbox allow-scripts allow-modals allow-forms allow-popups allow-downloads";

}  // namespace quillora::shell
