#pragma once

#include <memory>
#include <span>
#include <string>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"
#include "web_response.hpp"

namespace quillora::shell::win32 {

// quillora://localhost/<file> from memory, and this window's own document at
// quillora://<label>/documento to this view alone; anything else: 404.
class BuiltinScheme {
public:
    static Result<std::unique_ptr<BuiltinScheme>> attach(const AttachedView& view, std::span<const EmbeddedFile> pages,
                                                         std::string label,
                                                         std::shared_ptr<const std::string> document);

private:
    BuiltinScheme(ICoreWebView2Environment* environment, std::span<const EmbeddedFile> pages, std::string label,
                  std::shared_ptr<const std::string> document);
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);

    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
    std::span<const EmbeddedFile> pages_;
    std::string label_;
    std::shared_ptr<const std::string> document_;
    SchemeRequests requests_;  // last: removed before the rest goes
};

}  // namespace quillora::shell::win32
