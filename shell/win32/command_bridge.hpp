#pragma once

#include <memory>
#include <string>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"
#include "web_response.hpp"

namespace quillora::shell::win32 {

// Carries each call to quillora-ipc://localhost/<command>, with the runtime's
// own Origin header and this window's label, to the program's handler.
class CommandBridge {
public:
    using HandleSource = std::function<AppHandle()>;
    static Result<std::unique_ptr<CommandBridge>> attach(const AttachedView& view, const CommandHandler& handler,
                                                         HandleSource app, std::string label);

private:
    CommandBridge(ICoreWebView2Environment* environment, const CommandHandler& handler, HandleSource app,
                  std::string label);
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);

    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
    const CommandHandler& handler_;
    HandleSource app_;
    std::string label_;
    SchemeRequests requests_;  // last: removed before the rest goes
};

}  // namespace quillora::shell::win32
