#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"
#include "quillora/shell/scheme_answer.hpp"

namespace quillora::shell::gtk {

// An answer to one of our own schemes' requests, carrying a copy of body.
GObjectPtr<WebKitURISchemeResponse> scheme_response(std::string_view body, int status, const char* content_type);

// The same over a body it shares: held until the engine has read it, never copied.
GObjectPtr<WebKitURISchemeResponse> scheme_response(std::shared_ptr<const std::string> body, int status,
                                                    const char* content_type);

// Finishes the request with the answer, its headers included.
void finish_with(WebKitURISchemeRequest* request, const SchemeAnswer& answer);

}  // namespace quillora::shell::gtk
