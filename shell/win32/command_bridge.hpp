#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// Carries each call a page posts through window.chrome.webview, in the top
// frame or any frame the runtime reports, to the program's handler with the
// runtime's own address of the sending document and this window's label;
// the answer goes back to that document alone.
class CommandBridge {
public:
    using HandleSource = std::function<AppHandle()>;
    static Result<std::unique_ptr<CommandBridge>> attach(const AttachedView& view, const CommandHandler& handler,
                                                         HandleSource app, std::string label);
    ~CommandBridge();
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;

private:
    struct FrameChannel;
    using PostAnswer = std::function<HRESULT(LPCWSTR)>;

    CommandBridge(const CommandHandler& handler, HandleSource app, std::string label);
    void received(ICoreWebView2WebMessageReceivedEventArgs* args, const PostAnswer& post);
    void frame_created(ICoreWebView2FrameCreatedEventArgs* args);
    void track(ICoreWebView2Frame* frame);
    void forget(ICoreWebView2Frame* frame);

    const CommandHandler& handler_;
    HandleSource app_;
    std::string label_;
    std::vector<std::unique_ptr<FrameChannel>> frames_;
    // Last: removed before the frames and the rest go.
    EventRegistration frames_created_;
    EventRegistration messages_;
};

}  // namespace quillora::shell::win32
