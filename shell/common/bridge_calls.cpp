#include "quillora/shell/bridge_calls.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "quillora/shell/bridge_page_script.hpp"
#include "quillora/shell/request_address.hpp"
#include "quillora/shell/url.hpp"

namespace quillora::shell {
namespace {

using nlohmann::json;

constexpr char call_key[] = "call";
constexpr char command_key[] = "command";
constexpr char arguments_key[] = "arguments";

bool names_a_command(std::string_view address) {
    const auto url = split_url(address);
    return url && url->scheme == bridge_scheme && url->host == bridge_host;
}

}  // namespace

bool BridgeArguments::append(std::string_view chunk) {
    if (too_large_) return false;
    if (chunk.size() > limit_ - text_.size()) {
        too_large_ = true;
        std::string().swap(text_);
        return false;
    }
    text_.append(chunk);
    return true;
}

std::string bridge_command_name(std::string_view address) {
    const std::string path = url_path(address);
    return percent_decoded(std::string_view(path).substr(path.starts_with('/') ? 1 : 0));
}

bool bridge_request_has_arguments(const BridgeRequest& request) {
    return request.method == "POST" && names_a_command(request.address);
}

BridgeCall bridge_call_of(BridgeRequest request, BridgeArguments arguments) {
    BridgeCall call;
    call.carrier = BridgeCarrier::SchemeRequest;
    call.unknown_host = !names_a_command(request.address);
    call.command = bridge_command_name(request.address);
    call.method = std::move(request.method);
    call.origin = std::move(request.origin);
    call.content_type = std::move(request.content_type);
    call.window_label = std::move(request.window_label);
    call.body_too_large = arguments.too_large();
    call.body = arguments.take();
    return call;
}

SchemeAnswer bridge_response(const BridgeCall& call, const BridgeReply& reply) {
    SchemeAnswer answer;
    // Nothing lives at another host, whatever the program's words for it.
    answer.status = reply.ok ? 200 : (call.unknown_host ? 404 : 403);
    answer.content_type = bridge_body_type;
    answer.body = std::make_shared<const std::string>(reply.json);
    answer.headers = {{"Cache-Control", "no-store"}};
    // Only the calling page may read the answer; refusals included, so that
    // it learns which command was refused.
    if (call.origin) answer.headers.emplace_back("Access-Control-Allow-Origin", *call.origin);
    return answer;
}

std::optional<BridgeMessage> read_bridge_message(std::string_view message_json, std::size_t limit) {
    const json message = json::parse(message_json, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto id = message.find(call_key);
    if (id == message.end() || !id->is_number_unsigned()) return std::nullopt;
    BridgeMessage call{id->get<std::uint64_t>(), {}, BridgeArguments(limit)};
    // Anything else the page side would never send is carried as empty, for
    // the program to refuse in its own words.
    if (const auto command = message.find(command_key); command != message.end() && command->is_string())
        call.command = command->get<std::string>();
    if (const auto arguments = message.find(arguments_key); arguments != message.end() && arguments->is_string())
        call.arguments.append(arguments->get_ref<const std::string&>());
    return call;
}

BridgeCall bridge_call_of(BridgeMessage message, std::string_view source, std::string window_label) {
    BridgeCall call;
    call.carrier = BridgeCarrier::PageMessage;
    call.command = std::move(message.command);
    call.window_label = std::move(window_label);
    if (const auto origin = site_origin_of(source))
        call.origin = origin_text(*origin);
    else if (split_url(source))
        call.origin = "null";  // data:, about: and the like: an opaque origin, as an Origin header writes it
    call.body_too_large = message.arguments.too_large();
    call.body = message.arguments.take();
    return call;
}

std::string bridge_message_answer(std::uint64_t id, const BridgeReply& reply) {
    // The reply is the handler's JSON already: written in as it is.
    std::string answer = "{\"answer\":";
    answer += std::to_string(id);
    answer += reply.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"value\":";
    answer += reply.json.empty() ? "null" : reply.json;
    answer += "}";
    return answer;
}

}  // namespace quillora::shell
