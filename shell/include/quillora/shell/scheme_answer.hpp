#pragma once

// An answer from memory to a request to one of the shell's own schemes, as
// both backends hand it to their engine.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillora/shell/application.hpp"

namespace quillora::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeAnswer {
    int status = 0;
    std::string content_type;
    HeaderList headers;                       // beside the content type
    std::shared_ptr<const std::string> body;  // shared, so a window's document is never copied
};

// The window whose view asked: its label and the document it was given, if any.
struct RequestingWindow {
    std::string label;
    std::shared_ptr<const std::string> document;
};

// quillora://localhost/<file>: the built-in pages; quillora://<label>/documento:
// that window's document, to that window's view alone, in an opaque origin of
// its own; anything else, or a request of no window's, the 404 page.
SchemeAnswer answer_builtin_request(std::span<const EmbeddedFile> pages, std::string_view address,
                                    const std::optional<RequestingWindow>& window);

}  // namespace quillora::shell
