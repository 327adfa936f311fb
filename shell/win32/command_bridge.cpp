#include "command_bridge.hpp"

#include <algorithm>

#include "co_text.hpp"
#include "quillora/shell/failure_log.hpp"
#include "quillora/shell/bridge_calls.hpp"

namespace quillora::shell::win32 {

using Microsoft::WRL::ComPtr;

// A frame's own messages, its end, and the frames it holds, where the runtime
// reports those; each answer goes back through the frame that asked.
struct CommandBridge::FrameChannel {
    ComPtr<ICoreWebView2Frame> frame;
    EventRegistration destroyed;
    EventRegistration children;
    EventRegistration messages;  // last: removed first
};

CommandBridge::CommandBridge(const CommandHandler& handler, HandleSource app, std::string label)
    : handler_(handler), app_(std::move(app)), label_(std::move(label)) {}

CommandBridge::~CommandBridge() {
    messages_.release();
    frames_created_.release();
    frames_.clear();
}

Result<std::unique_ptr<CommandBridge>> CommandBridge::attach(const AttachedView& view, const CommandHandler& handler,
                                                             HandleSource app, std::string label) {
    std::unique_ptr<CommandBridge> part(new CommandBridge(handler, std::move(app), std::move(label)));
    auto* raw = part.get();
    ComPtr<ICoreWebView2> top = view.view;
    if (auto subscribed = subscribe(
            part->messages_, view.view, &ICoreWebView2::add_WebMessageReceived,
            &ICoreWebView2::remove_WebMessageReceived,
            [raw, top](ICoreWebView2WebMessageReceivedEventArgs* args) {
                raw->received(args, [top](LPCWSTR answer) { return top->PostWebMessageAsJson(answer); });
            },
            "WebMessageReceived");
        !subscribed)
        return subscribed.error();
    // Frames' calls come with their own events; without them a frame's page
    // finds no channel and its calls fail in its own words.
    ComPtr<ICoreWebView2_4> view4;
    (void)view.view.As(&view4);
    if (auto subscribed =
            subscribe(part->frames_created_, view4, &ICoreWebView2_4::add_FrameCreated,
                      &ICoreWebView2_4::remove_FrameCreated, raw, &CommandBridge::frame_created, "FrameCreated");
        !subscribed)
        log_failure("window " + part->label_ + ": frames cannot call the program", subscribed.error().description);
    return part;
}

void CommandBridge::frame_created(ICoreWebView2FrameCreatedEventArgs* args) {
    ComPtr<ICoreWebView2Frame> frame;
    if (SUCCEEDED(args->get_Frame(&frame)) && frame) track(frame.Get());
}

void CommandBridge::track(ICoreWebView2Frame* frame) {
    auto channel = std::make_unique<FrameChannel>();
    channel->frame = frame;
    ComPtr<ICoreWebView2Frame2> frame2;
    if (FAILED(channel->frame.As(&frame2))) return;  // a runtime with no frame messages: nothing to carry
    (void)subscribe(
        channel->destroyed, channel->frame, &ICoreWebView2Frame::add_Destroyed, &ICoreWebView2Frame::remove_Destroyed,
        [this, frame](IUnknown*) { forget(frame); }, "Destroyed");
    // Frames inside frames, where the runtime tells of them.
    ComPtr<ICoreWebView2Frame7> frame7;
    (void)channel->frame.As(&frame7);
    (void)subscribe(channel->children, frame7, &ICoreWebView2Frame7::add_FrameCreated,
                    &ICoreWebView2Frame7::remove_FrameCreated, this, &CommandBridge::frame_created, "FrameCreated");
    if (auto subscribed = subscribe(
            channel->messages, frame2, &ICoreWebView2Frame2::add_WebMessageReceived,
            &ICoreWebView2Frame2::remove_WebMessageReceived,
            [this, frame2](ICoreWebView2WebMessageReceivedEventArgs* args) {
                received(args, [frame2](LPCWSTR answer) { return frame2->PostWebMessageAsJson(answer); });
            },
            "WebMessageReceived");
        !subscribed) {
        log_failure("window " + label_ + ": a frame cannot call the program", subscribed.error().description);
        return;
    }
    frames_.push_back(std::move(channel));
}

void CommandBridge::forget(ICoreWebView2Frame* frame) {
    std::erase_if(frames_, [frame](const auto& channel) { return channel->frame.Get() == frame; });
}

void CommandBridge::received(ICoreWebView2WebMessageReceivedEventArgs* args, const PostAnswer& post) {
    CoText message;
    if (FAILED(args->get_WebMessageAsJson(message.out()))) return;
    auto sent = read_bridge_message(message.utf8());
    if (!sent) return;  // the page's own message, not a call: nothing to answer
    // The runtime's address of the sending document; none read, no caller named.
    CoText source;
    const std::string caller = SUCCEEDED(args->get_Source(source.out())) ? source.utf8() : std::string();
    const auto id = sent->id;
    const BridgeCall call = bridge_call_of(std::move(*sent), caller, label_);
    const std::string answer = bridge_message_answer(id, handler_(call, app_()));
    if (const HRESULT posted = post(utf16_lenient(answer).c_str()); FAILED(posted))
        log_failure("a bridge call was not answered", hresult_error("PostWebMessageAsJson", posted).description);
}

}  // namespace quillora::shell::win32
