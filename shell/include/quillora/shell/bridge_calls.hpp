#pragma once

// A page's call on its way to the program and its answer on the way back,
// whichever way the engine carries them. The backends only move bytes: what
// the call is, who made it and what the answer looks like is decided here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillora/shell/application.hpp"
#include "quillora/shell/scheme_answer.hpp"

namespace quillora::shell {

// A call's arguments, gathered up to bridge_body_limit; past it they are dropped.
class BridgeArguments {
public:
    explicit BridgeArguments(std::size_t limit = bridge_body_limit) : limit_(limit) {}
    // False once the arguments have passed the limit: read no more.
    bool append(std::string_view chunk);
    bool too_large() const { return too_large_; }
    std::string take() { return std::move(text_); }

private:
    std::size_t limit_;
    std::string text_;
    bool too_large_ = false;
};

// The command a bridge address names: its path after "/", percent-decoded;
// a name that does not decode to UTF-8 is kept as sent, so the refusal names it.
std::string bridge_command_name(std::string_view address);

// ---- calls as requests to bridge_scheme

struct BridgeRequest {
    std::string method;
    std::string address;
    std::optional<std::string> origin;        // the engine's Origin header
    std::optional<std::string> content_type;  // and its Content-Type
    std::string window_label;                 // empty: the request came from no window of ours
};

// Only a POST to a command carries arguments worth reading.
bool bridge_request_has_arguments(const BridgeRequest& request);

BridgeCall bridge_call_of(BridgeRequest request, BridgeArguments arguments);

// The handler's reply as the engine's answer to the request.
SchemeAnswer bridge_response(const BridgeCall& call, const BridgeReply& reply);

// ---- calls as messages a page's document posts

// The page side's call, {"call": id, "command": name, "arguments": text}.
struct BridgeMessage {
    std::uint64_t id = 0;
    std::string command;
    BridgeArguments arguments;
};

// None: not a call of the page side's, so there is nothing to answer.
std::optional<BridgeMessage> read_bridge_message(std::string_view message_json, std::size_t limit = bridge_body_limit);

// source: the engine's address of the document that posted it, never the
// page's words. One the origin cannot be read from names no caller.
BridgeCall bridge_call_of(BridgeMessage message, std::string_view source, std::string window_label);

// {"answer": id, "ok": ..., "value": ...}, posted back to the document that asked.
std::string bridge_message_answer(std::uint64_t id, const BridgeReply& reply);

}  // namespace quillora::shell
