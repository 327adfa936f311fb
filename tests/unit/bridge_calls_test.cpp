// What the shell makes of a page's call, whichever way the engine carried it,
// and what its answer looks like: both backends go by these alone.

#include "quillora/shell/bridge_calls.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

using namespace quillora::shell;

namespace {

// The name becomes part of the test's name, so it may hold only ASCII letters, digits and
// underscores and must be unique in its table. The last three members are expected results.
struct RequestCase {
    const char* name;
    const char* method;
    const char* address;
    bool has_arguments;
    const char* command;
    bool unknown_host;
};

class CarryingRequests : public testing::TestWithParam<RequestCase> {};

// The request's third and last members come back as the call's origin and window label, so they
// are checked as passed through unchanged for each row, also for those with an unknown host.
TEST_P(CarryingRequests, NameTheCommandAndReadArgumentsOnlyOfAPostToACommand) {
    const auto& row = GetParam();
    BridgeRequest request{row.method, row.address, "https://www.quillora.com.br", "application/json", "principal"};
    EXPECT_EQ(bridge_request_has_arguments(request), row.has_arguments);
    BridgeArguments arguments;
    arguments.append("{}");
    // The arguments are moved into the call, so they must be filled before this line.
    const BridgeCall call = bridge_call_of(request, std::move(arguments));
    EXPECT_EQ(call.command, row.command);
    EXPECT_EQ(call.unknown_host, row.unknown_host);
    EXPECT_EQ(call.carrier, BridgeCarrier::SchemeRequest);
    EXPECT_EQ(call.method, row.method);
    EXPECT_EQ(call.origin, "https://www.quillora.com.br");
    EXPECT_EQ(call.window_label, "principal");
}

// The command is the path after the slash, without query or fragment, and percent-decoded:
// a%C3%A7%C3%A3o gives the bytes C3 A7 C3 A3 between a and o, which are ação in UTF-8. If an
// escape is malformed, the bytes are not UTF-8 or a NUL would appear, the name stays as it was
// sent. A GET and a wrong host both have no arguments, but only the wrong or absent host sets
// unknown_host; the command is still read in both cases.
INSTANTIATE_TEST_SUITE_P(
    Table, CarryingRequests,
    testing::Values(
        RequestCase{"post", "POST", "quillora-ipc://localhost/imprimir", true, "imprimir", false},
        RequestCase{"query_is_no_part_of_the_name", "POST", "quillora-ipc://localhost/imprimir?x=1#y", true, "imprimir",
                    false},
        RequestCase{"encoded_name", "POST", "quillora-ipc://localhost/a%C3%A7%C3%A3o", true, "ação", false},
        RequestCase{"bad_escape_kept_as_sent", "POST", "quillora-ipc://localhost/a%zz", true, "a%zz", false},
        RequestCase{"not_utf8_kept_as_sent", "POST", "quillora-ipc://localhost/%FF%FE", true, "%FF%FE", false},
        RequestCase{"nul_kept_as_sent", "POST", "quillora-ipc://localhost/a%00b", true, "a%00b", false},
        RequestCase{"get_has_none", "GET", "quillora-ipc://localhost/imprimir", false, "imprimir", false},
        RequestCase{"another_host", "POST", "quillora-ipc://outro/imprimir", false, "imprimir", true},
        RequestCase{"no_host", "POST", "quillora-ipc:imprimir", false, "imprimir", true}),
    [](const auto& row) { return std::string(row.param.name); });

// The limit itself still fits: 7 bytes and then 1 make exactly 8, and only a ninth is too many.
TEST(BridgeArguments, TakeUpToTheLimitAndDropEverythingPastIt) {
    BridgeArguments at_limit(8);
    EXPECT_TRUE(at_limit.append("abcdefg"));
    EXPECT_TRUE(at_limit.append("h"));
    EXPECT_FALSE(at_limit.too_large());
    EXPECT_EQ(at_limit.take(), "abcdefgh");

    BridgeArguments past(8);
    EXPECT_TRUE(past.append("abcdefgh"));
    // Going past the limit also discards the 8 bytes taken before, and later pieces are refused
    // too. The handler thus gets nothing rather than JSON cut off in the middle.
    EXPECT_FALSE(past.append("i"));
    EXPECT_FALSE(past.append("j"));
    EXPECT_TRUE(past.too_large());
    EXPECT_TRUE(past.take().empty());
    EXPECT_FALSE(BridgeArguments().too_large()) << "the program's own limit by default";
}

TEST(BridgeResponses, GiveTheStatusTheReplyCallsForAndTheAnswerToItsCallerAlone) {
    BridgeCall call;
    call.origin = "https://www.quillora.com.br";
    const auto done = bridge_response(call, {true, "null"});
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(*done.body, "null");
    EXPECT_EQ(done.content_type, "application/json");
    const HeaderList expected{{"Cache-Control", "no-store"},
                              {"Access-Control-Allow-Origin", "https://www.quillora.com.br"}};
    EXPECT_EQ(done.headers, expected);

    EXPECT_EQ(bridge_response(call, BridgeReply::refusal("não")).status, 403);
    // The same refusal that gave 403 gives 404 once the host is unknown, so the status depends on
    // the call as well as on the reply.
    call.unknown_host = true;
    EXPECT_EQ(bridge_response(call, BridgeReply::refusal("não")).status, 404);
    // Without an origin the header must be left out altogether; a browser then withholds a
    // cross-origin response from the page's script.
    call.origin.reset();
    for (const auto& [name, value] : bridge_response(call, BridgeReply::refusal("não")).headers)
        EXPECT_NE(name, "Access-Control-Allow-Origin") << "no caller, nobody may read it";
}

// An empty id means that the text is not a call at all; the command and arguments of such a row
// are never compared.
struct MessageCase {
    const char* name;
    const char* json;
    std::optional<std::uint64_t> id;
    const char* command;
    const char* arguments;
};

class ReadingMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(ReadingMessages, TakeOnlyThePageSidesCalls) {
    const auto& row = GetParam();
    auto message = read_bridge_message(row.json);
    ASSERT_EQ(message.has_value(), row.id.has_value());
    // Rows that expect no message end here, since the lines below dereference it.
    if (!message) return;
    EXPECT_EQ(message->id, *row.id);
    EXPECT_EQ(message->command, row.command);
    EXPECT_EQ(message->arguments.take(), row.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingMessages,
    testing::Values(MessageCase{"a_call", R"({"call":7,"command":"imprimir","arguments":"{\"html\":\"x\"}"})", 7,
                                "imprimir", R"({"html":"x"})"},
                    MessageCase{"members_in_any_order", R"({"arguments":"{}","command":"a","call":1})", 1, "a", "{}"},
                    MessageCase{"no_command_is_empty", R"({"call":2,"arguments":"{}"})", 2, "", "{}"},
                    MessageCase{"arguments_not_text_are_empty",
                                R"({"call":3,"command":"imprimir","arguments":{"html":"x"}})", 3, "imprimir", ""},
                    MessageCase{"the_pages_own_message", R"({"ola":1})", std::nullopt, "", ""},
                    MessageCase{"a_text", R"("texto")", std::nullopt, "", ""},
                    MessageCase{"an_array", R"([1,2])", std::nullopt, "", ""},
                    MessageCase{"negative_id", R"({"call":-1,"command":"imprimir"})", std::nullopt, "", ""},
                    MessageCase{"id_as_text", R"({"call":"1","command":"imprimir"})", std::nullopt, "", ""},
                    MessageCase{"fractional_id", R"({"call":1.5,"command":"imprimir"})", std::nullopt, "", ""},
                    MessageCase{"not_json", R"({"call":1,)", std::nullopt, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadingMessages, ArgumentsPastTheLimitAreDroppedButTheCallIsStillAnswered) {
    // 65 characters against a limit of 64, one too many. The limit applies to the arguments, as
    // the whole message is longer still.
    const nlohmann::json big = {{"call", 4}, {"command", "imprimir"}, {"arguments", std::string(65, 'a')}};
    auto message = read_bridge_message(big.dump(), 64);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 4u);
    const BridgeCall call = bridge_call_of(std::move(*message), "https://www.quillora.com.br/", "principal");
    EXPECT_TRUE(call.body_too_large);
    EXPECT_TRUE(call.body.empty());
}

// The origin tells two cases apart: the text "null" is a caller with an opaque origin, while an
// empty optional is no caller at all.
struct SourceCase {
    const char* name;
    const char* source;
    std::optional<std::string> origin;
};

class NamingCallers : public testing::TestWithParam<SourceCase> {};

TEST_P(NamingCallers, TakeTheOriginOfTheEnginesAddressOfTheSender) {
    BridgeMessage message;
    message.id = 1;
    message.command = "imprimir";
    const BridgeCall call = bridge_call_of(std::move(message), GetParam().source, "principal");
    EXPECT_EQ(call.origin, GetParam().origin);
    EXPECT_EQ(call.carrier, BridgeCarrier::PageMessage);
    EXPECT_EQ(call.window_label, "principal");
    EXPECT_EQ(call.command, "imprimir");
    EXPECT_FALSE(call.unknown_host);
}

// An origin is scheme, host and port, with the port left out when it is the scheme's default: 443
// goes for https, 8443 stays. Whatever stands before an @ is user information, so the address that
// begins with the service's name belongs to exemplo.com.
INSTANTIATE_TEST_SUITE_P(
    Table, NamingCallers,
    testing::Values(
        SourceCase{"service_page", "https://www.quillora.com.br/entrar?volta=%2F#topo", "https://www.quillora.com.br"},
        SourceCase{"own_port_dropped", "https://www.quillora.com.br:443/", "https://www.quillora.com.br"},
        SourceCase{"other_port_kept", "https://www.quillora.com.br:8443/", "https://www.quillora.com.br:8443"},
        SourceCase{"credentials_are_not_the_host", "https://www.quillora.com.br@exemplo.com/", "https://exemplo.com"},
        SourceCase{"builtin_page", "quillora://localhost/index.html", "quillora://localhost"},
        SourceCase{"print_window", "quillora://impressao-3/documento", "quillora://impressao-3"},
        SourceCase{"data_document_is_opaque", "data:text/html,<p>x</p>", "null"},
        SourceCase{"srcdoc_is_opaque", "about:srcdoc", "null"},
        SourceCase{"no_source_names_no_caller", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MessageAnswers, CarryTheCallsIdAndTheHandlersReplyAsItIs) {
    // The reply's body is already JSON text, so "null" must arrive as a JSON null and not as a
    // string of four letters. Comparing parsed objects keeps the order of members out of the test.
    const auto done = nlohmann::json::parse(bridge_message_answer(9, {true, "null"}));
    EXPECT_EQ(done, (nlohmann::json{{"answer", 9}, {"ok", true}, {"value", nullptr}}));
    const auto refused =
        nlohmann::json::parse(bridge_message_answer(10, BridgeReply::refusal("comando x desconhecido")));
    // A refusal's plain message, by contrast, comes out as a JSON string, with ok set to false.
    EXPECT_EQ(refused, (nlohmann::json{{"answer", 10}, {"ok", false}, {"value", "comando x desconhecido"}}));
}

}  // namespace
