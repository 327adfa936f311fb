#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_config.hpp"
#include "command_handler.hpp"
#include "print_command.hpp"

namespace {

using quillora::decode_print_arguments;
using quillora::print_window_label;
using quillora::print_window_title;

struct TitleCase {
    const char* name;
    const char* nome;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class MakingTitles : public testing::TestWithParam<TitleCase> {};

TEST_P(MakingTitles, DropsTrailingPdfEndings) { EXPECT_EQ(print_window_title(GetParam().nome), GetParam().title); }

INSTANTIATE_TEST_SUITE_P(Titles, MakingTitles,
                         testing::Values(TitleCase{"one_ending", "recibo.pdf", "recibo"},
                                         TitleCase{"doubled_ending", "recibo.pdf.pdf", "recibo"},
                                         TitleCase{"upper_case_ending_stays", "recibo.PDF", "recibo.PDF"},
                                         TitleCase{"mixed_case_ending_stays", "recibo.Pdf", "recibo.Pdf"},
                                         TitleCase{"upper_under_lower", "recibo.PDF.pdf", "recibo.PDF"},
                                         TitleCase{"inner_pdf_stays", "recibo.pdf.txt", "recibo.pdf.txt"},
                                         TitleCase{"bare_word_pdf", "pdf", "pdf"},
                                         TitleCase{"dotless_ending", "relatoriopdf", "relatoriopdf"},
                                         TitleCase{"only_the_ending", ".pdf", "Imprimir"},
                                         TitleCase{"only_endings", ".pdf.pdf.pdf", "Imprimir"},
                                         TitleCase{"empty", "", "Imprimir"}, TitleCase{"single_space", " ", " "},
                                         TitleCase{"space_after_ending_stays", "recibo.pdf ", "recibo.pdf "},
                                         TitleCase{"space_before_ending_kept", "recibo .pdf", "recibo "},
                                         TitleCase{"dot_left_behind", "recibo..pdf", "recibo."},
                                         TitleCase{"accents", "Relatório de ação.pdf", "Relatório de ação"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ArgumentsCase {
    const char* name;
    std::string json;
    std::optional<quillora::PrintArguments> expected;
    const char* error_names;  // a word the rejection must contain
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class DecodingArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(DecodingArguments, ChecksHtmlBeforeNome) {
    const auto& row = GetParam();
    const auto decoded = decode_print_arguments(row.json);
    if (row.expected) {
        ASSERT_TRUE(decoded.ok()) << decoded.error().description;
        EXPECT_EQ(decoded.value().html, row.expected->html);
        EXPECT_EQ(decoded.value().nome, row.expected->nome);
        return;
    }
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().description.find(row.error_names), std::string::npos) << decoded.error().description;
    EXPECT_NE(decoded.error().description.find("imprimir"), std::string::npos) << decoded.error().description;
}

using quillora::PrintArguments;
constexpr const char* fffd = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Arguments, DecodingArguments,
    testing::Values(
        ArgumentsCase{"both", R"({"html":"<p>a</p>","nome":"recibo.pdf"})", PrintArguments{"<p>a</p>", "recibo.pdf"},
                      ""},
        ArgumentsCase{"both_empty", R"({"html":"","nome":""})", PrintArguments{"", ""}, ""},
        ArgumentsCase{"extra_member_ignored", R"({"nome":"n","html":"h","x":1})", PrintArguments{"h", "n"}, ""},
        ArgumentsCase{"escaped_accents", R"({"html":"a\u00e7\u00e3o","nome":"n"})", PrintArguments{"ação", "n"}, ""},
        ArgumentsCase{"surrogate_pair_kept", R"({"html":"\ud83d\ude00","nome":""})",
                      PrintArguments{"\xf0\x9f\x98\x80", ""}, ""},
        ArgumentsCase{"lone_high_surrogate", R"({"html":"a\ud800b","nome":""})",
                      PrintArguments{std::string("a") + fffd + "b", ""}, ""},
        ArgumentsCase{"lone_low_surrogate_in_nome", R"({"html":"","nome":"\udc00"})", PrintArguments{"", fffd}, ""},
        ArgumentsCase{"two_high_surrogates", R"({"html":"\ud800\ud83d\ude00","nome":""})",
                      PrintArguments{std::string(fffd) + "\xf0\x9f\x98\x80", ""}, ""},
        ArgumentsCase{"lone_surrogate_at_end", R"({"html":"\udbff","nome":""})", PrintArguments{fffd, ""}, ""},
        ArgumentsCase{"escaped_backslash_is_not_an_escape", R"({"html":"\\ud800","nome":""})",
                      PrintArguments{"\\ud800", ""}, ""},
        ArgumentsCase{"surrogate_in_member_name", R"({"html":"h","nome":"n","\ud800":1})", PrintArguments{"h", "n"},
                      ""},
        ArgumentsCase{"html_missing", R"({"nome":"n"})", std::nullopt, "html"},
        ArgumentsCase{"html_null", R"({"html":null,"nome":"n"})", std::nullopt, "html"},
        ArgumentsCase{"html_number", R"({"html":1,"nome":"n"})", std::nullopt, "html"},
        ArgumentsCase{"html_array", R"({"html":["a"],"nome":"n"})", std::nullopt, "html"},
        ArgumentsCase{"both_missing_names_html", R"({})", std::nullopt, "html"},
        ArgumentsCase{"both_wrong_names_html", R"({"html":false,"nome":false})", std::nullopt, "html"},
        ArgumentsCase{"nome_missing", R"({"html":"h"})", std::nullopt, "nome"},
        ArgumentsCase{"nome_null", R"({"html":"h","nome":null})", std::nullopt, "nome"},
        ArgumentsCase{"nome_object", R"({"html":"h","nome":{}})", std::nullopt, "nome"},
        ArgumentsCase{"member_name_in_capitals", R"({"HTML":"h","nome":"n"})", std::nullopt, "html"},
        ArgumentsCase{"duplicate_html", R"({"html":"a","html":"b","nome":"n"})", std::nullopt, "repetido"},
        ArgumentsCase{"html_twice_no_nome", R"({"html":"a","html":"b"})", std::nullopt, "repetido"},
        ArgumentsCase{"nome_twice_no_html", R"({"nome":"a","nome":"b"})", std::nullopt, "repetido"},
        // Whatever lies inside another member is passed over, as the manifest's are.
        ArgumentsCase{"duplicate_in_inner_object", R"({"html":"h","nome":"n","x":{"a":1,"a":2}})",
                      PrintArguments{"h", "n"}, ""},
        ArgumentsCase{"nome_first", R"({"nome":"n","html":"h"})", PrintArguments{"h", "n"}, ""},
        ArgumentsCase{"inner_html_is_not_the_member", R"({"x":{"html":"a"},"html":"h","nome":"n"})",
                      PrintArguments{"h", "n"}, ""},
        ArgumentsCase{"html_in_an_array_body", R"([{"html":"h","nome":"n"}])", std::nullopt, "objeto"},
        ArgumentsCase{"array_body", R"(["h","n"])", std::nullopt, "objeto"},
        ArgumentsCase{"string_body", R"("h")", std::nullopt, "objeto"},
        ArgumentsCase{"empty_body", "", std::nullopt, "objeto"},
        ArgumentsCase{"truncated_body", R"({"html":"h","nome":"n")", std::nullopt, "objeto"},
        ArgumentsCase{"trailing_garbage", R"({"html":"h","nome":"n"}x)", std::nullopt, "objeto"},
        ArgumentsCase{"invalid_utf8", "{\"html\":\"\xc3\x28\",\"nome\":\"n\"}", std::nullopt, "objeto"},
        // The JSON library stops at a NUL as if the text ended there.
        ArgumentsCase{"nul_then_junk_after", std::string("{\"html\":\"a\",\"nome\":\"b\"}\0junk", 28), std::nullopt,
                      "objeto"},
        ArgumentsCase{"nul_inside_the_object", std::string("{\"html\":\"a\"\0,\"nome\":\"b\"}", 25), std::nullopt,
                      "objeto"},
        ArgumentsCase{"byte_order_mark", "\xEF\xBB\xBF{\"html\":\"a\",\"nome\":\"b\"}", std::nullopt, "objeto"}),
    [](const auto& row) { return std::string(row.param.name); });

// What goes between the quotes of html, as JSON text; no surrogate escapes,
// which the JSON library refuses and the decoding mends (rows above).
struct StringCase {
    const char* name;
    std::string text;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class ReadingStrings : public testing::TestWithParam<StringCase> {};

// Each body the way a page's JSON.stringify writes it, the other way round,
// and spaced out: the decoding must read each as the JSON library does, or
// refuse it where the library does.
TEST_P(ReadingStrings, AsTheJsonLibraryReadsThem) {
    const std::string& text = GetParam().text;
    for (const std::string& body :
         {R"({"html":")" + text + R"(","nome":"n"})", R"({"nome":"n","html":")" + text + R"("})",
          "{ \"html\" : \"" + text + "\" ,\n\"nome\":\"n\" } "}) {
        const auto expected = nlohmann::json::parse(body, nullptr, false);
        const auto decoded = decode_print_arguments(body);
        if (expected.is_discarded()) {
            ASSERT_FALSE(decoded.ok()) << body;
            EXPECT_NE(decoded.error().description.find("objeto"), std::string::npos) << decoded.error().description;
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.error().description << " for " << body;
        EXPECT_EQ(decoded.value().html, expected["html"].get<std::string>()) << body;
        EXPECT_EQ(decoded.value().nome, "n");
    }
}

std::string large_document() {
    std::string text = "<!doctype html><p>";
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += "Lan\u00e7amento " + std::to_string(i) +
                ": cobran\xc3\xa7"
                "a \\\"n\xc2\xba\\\" \xe2\x80\x94 \xf0\x9f\x98\x80\\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Strings, ReadingStrings,
    testing::Values(StringCase{"empty", ""}, StringCase{"ascii", "<p class=x>a</p>"},
                    StringCase{"short_escapes", R"(\" \\ \/ \b \f \n \r \t)"},
                    StringCase{"unicode_escapes", R"(\u0041\u00e7\u00E7\u20ac\uffff\uABCD)"},
                    StringCase{"escaped_nul", R"(a\u0000b)"}, StringCase{"escape_at_the_start", R"(\nx)"},
                    StringCase{"unknown_escape", R"(\x41)"}, StringCase{"short_unicode_escape", R"(\u12)"},
                    StringCase{"unicode_escape_not_hex", R"(\u12G4)"}, StringCase{"backslash_before_the_end", "\\"},
                    StringCase{"raw_control_character", "a\x01b"}, StringCase{"raw_unit_separator", "a\x1f"},
                    StringCase{"raw_tab", "a\tb"}, StringCase{"raw_line_feed", "a\nb"}, StringCase{"delete", "a\x7f"},
                    StringCase{"two_byte", "\xc3\xa7\xc3\xa3"}, StringCase{"three_byte", "\xe2\x82\xac"},
                    StringCase{"four_byte", "\xf0\x9f\x98\x80"}, StringCase{"highest", "\xf4\x8f\xbf\xbf"},
                    StringCase{"overlong_two", "\xc0\x80"}, StringCase{"overlong_c1", "\xc1\xbf"},
                    StringCase{"overlong_three", "\xe0\x80\x80"}, StringCase{"lowest_three", "\xe0\xa0\x80"},
                    StringCase{"encoded_surrogate", "\xed\xa0\x80"}, StringCase{"below_surrogates", "\xed\x9f\xbf"},
                    StringCase{"overlong_four", "\xf0\x8f\xbf\xbf"}, StringCase{"past_unicode", "\xf4\x90\x80\x80"},
                    StringCase{"lead_f5", "\xf5\x80\x80\x80"}, StringCase{"lone_continuation", "a\x80"},
                    StringCase{"cut_sequence", "\xe2\x82"}, StringCase{"cut_before_quote", "a\xf0\x9f\x98"},
                    StringCase{"byte_ff", "\xff"}, StringCase{"large_document", large_document()}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PrintWindowLabel, IsDecimalWithoutPadding) {
    EXPECT_EQ(print_window_label(0), "impressao-0");
    EXPECT_EQ(print_window_label(17), "impressao-17");
    EXPECT_EQ(print_window_label(4294967295u), "impressao-4294967295");
}

TEST(PrintWindowCounter, NeverHandsOutTheSameNumberTwice) {
    constexpr int threads = 8;
    constexpr int per_thread = 1000;
    std::vector<std::vector<std::uint32_t>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) taken[t].push_back(quillora::take_print_window_number());
        });
    for (auto& worker : workers) worker.join();
    std::vector<std::uint32_t> all;
    for (const auto& numbers : taken) all.insert(all.end(), numbers.begin(), numbers.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.back() - all.front(), static_cast<std::uint32_t>(threads * per_thread - 1));
}

}  // namespace

namespace {

using quillora::shell::AppHandle;
using quillora::shell::BridgeCall;
using quillora::shell::WindowSpec;

class OpenWindow final : public quillora::shell::Window {
public:
    quillora::shell::Result<void> unminimise() override { return {}; }
    quillora::shell::Result<void> show() override { return {}; }
    quillora::shell::Result<void> focus() override { return {}; }
    quillora::shell::Result<void> print() override { return {}; }
};

// Stands in for the window shell where no display is at hand: records the
// windows asked for. The real shell is driven by the end-to-end tests.
class RecordingBackend final : public quillora::shell::detail::Backend {
public:
    std::vector<WindowSpec> built;
    std::optional<std::string> refuse_with;

    bool queue(std::function<void()>) override { return false; }
    // The windows built and not closed since.
    std::set<std::string, std::less<>> open;

    std::unique_ptr<quillora::shell::Window> find_window(std::string_view label) override {
        if (!open.contains(label)) return nullptr;
        return std::make_unique<OpenWindow>();
    }
    quillora::shell::Result<void> build_window(WindowSpec window_spec) override {
        if (refuse_with) return quillora::shell::Error{*refuse_with};
        open.insert(window_spec.label);
        built.push_back(std::move(window_spec));
        return {};
    }
    quillora::shell::Opener& opener() override { std::abort(); }
    quillora::shell::Dialogs& dialogs() override { std::abort(); }
    quillora::shell::Paths& paths() override { std::abort(); }
    // The program's only fetch is the update check's, which these never start.
    quillora::shell::Result<std::string> fetch_https(const quillora::shell::HttpsRequest&) override { std::abort(); }
};

struct CallCase {
    const char* name;
    BridgeCall call;
    bool ok;
    const char* reply_contains;
    bool builds_window;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class HandlingCalls : public testing::TestWithParam<CallCase> {};

TEST_P(HandlingCalls, RefusesBeforeAnythingRuns) {
    const auto& row = GetParam();
    auto backend = std::make_shared<RecordingBackend>();
    const auto before = quillora::take_print_window_number();
    quillora::PrintWindows print_windows;
    const auto reply = quillora::handle_command(row.call, AppHandle(backend), print_windows);
    const auto after = quillora::take_print_window_number();

    EXPECT_EQ(reply.ok, row.ok) << reply.json;
    EXPECT_NE(reply.json.find(row.reply_contains), std::string::npos) << reply.json;
    EXPECT_EQ(backend->built.size(), row.builds_window ? 1u : 0u);
    EXPECT_EQ(after - before, row.builds_window ? 2u : 1u) << "counter advanced only for a window";
    backend->built.clear();  // its hooks hold the backend
}

const std::string service = "https://" + std::string(quillora::build::service_hosts[0]);
constexpr auto PageMessage = quillora::shell::BridgeCarrier::PageMessage;
const std::string good_body = R"({"html":"<p>ok</p>","nome":"recibo.pdf"})";

INSTANTIATE_TEST_SUITE_P(
    Bridge, HandlingCalls,
    testing::Values(
        CallCase{"service_page_prints",
                 {"POST", service, "principal", "imprimir", good_body, "application/json"},
                 true,
                 "null",
                 true},
        CallCase{"opening_screen_prints",
                 {"POST", "quillora://localhost", "principal", "imprimir", good_body, "application/json"},
                 true,
                 "null",
                 true},
        CallCase{"get_refused", {"GET", service, "principal", "imprimir", "", std::nullopt}, false, "imprimir", false},
        CallCase{"form_post_refused",
                 {"POST", service, "principal", "imprimir", good_body, "text/plain"},
                 false,
                 "imprimir",
                 false},
        CallCase{"fetch_without_json_type_refused",
                 {"POST", service, "principal", "imprimir", good_body, "text/plain;charset=UTF-8"},
                 false,
                 "imprimir",
                 false},
        CallCase{"json_type_with_parameters_refused",
                 {"POST", service, "principal", "imprimir", good_body, "application/json;charset=UTF-8"},
                 false,
                 "imprimir",
                 false},
        CallCase{"no_content_type_refused",
                 {"POST", service, "principal", "imprimir", good_body, std::nullopt},
                 false,
                 "imprimir",
                 false},
        CallCase{"lower_case_post_refused",
                 {"post", service, "principal", "imprimir", good_body, "application/json"},
                 false,
                 "imprimir",
                 false},
        CallCase{"no_origin_refused",
                 {"POST", std::nullopt, "principal", "imprimir", good_body, "application/json"},
                 false,
                 "imprimir",
                 false},
        CallCase{"print_window_refused",
                 {"POST", "null", "impressao-0", "imprimir", good_body, "application/json"},
                 false,
                 "imprimir",
                 false},
        CallCase{"foreign_frame_refused",
                 {"POST", "https://example.com", "principal", "imprimir", good_body, "application/json"},
                 false,
                 "imprimir",
                 false},
        CallCase{"another_host_of_the_bridge_scheme",
                 {"POST", service, "principal", "imprimir", good_body, "application/json", false, true},
                 false,
                 "comando imprimir desconhecido",
                 false},
        CallCase{"unknown_command_named",
                 {"POST", service, "principal", "abrir", "{}", "application/json"},
                 false,
                 "abrir",
                 false},
        CallCase{"bad_html_named",
                 {"POST", service, "principal", "imprimir", R"({"nome":"x"})", "application/json"},
                 false,
                 "html",
                 false},
        CallCase{"body_over_the_limit_refused",
                 {"POST", service, "principal", "imprimir", "", "application/json", true},
                 false,
                 "passam de 64 MB",
                 false},
        CallCase{"grant_judged_before_the_size",
                 {"POST", "https://example.com", "principal", "imprimir", "", "application/json", true},
                 false,
                 "não permitido",
                 false},
        CallCase{"bad_nome_named",
                 {"POST", service, "principal", "imprimir", R"({"html":"x","nome":3})", "application/json"},
                 false,
                 "nome",
                 false},
        // A message has no method or body type: only a script can post one.
        CallCase{"message_from_a_service_page_prints",
                 {"", service, "principal", "imprimir", good_body, std::nullopt, false, false, PageMessage},
                 true,
                 "null",
                 true},
        CallCase{"message_naming_no_caller_refused",
                 {"", std::nullopt, "principal", "imprimir", good_body, std::nullopt, false, false, PageMessage},
                 false,
                 "não tem origem",
                 false},
        CallCase{"message_from_a_print_window_refused",
                 {"", "quillora://impressao-0", "impressao-0", "imprimir", good_body, std::nullopt, false, false,
                  PageMessage},
                 false,
                 "não permitido",
                 false},
        CallCase{"message_from_an_opaque_document_refused",
                 {"", "null", "principal", "imprimir", good_body, std::nullopt, false, false, PageMessage},
                 false,
                 "não permitido",
                 false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PrintCommand, BuildsTheWindowTheRequestDescribes) {
    auto backend = std::make_shared<RecordingBackend>();
    const auto next = quillora::take_print_window_number() + 1;
    quillora::PrintWindows print_windows;
    const auto reply =
        quillora::run_print_command(R"({"html":"Olá","nome":"nota.pdf.pdf"})", AppHandle(backend), print_windows);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
    ASSERT_EQ(backend->built.size(), 1u);
    const auto& window_spec = backend->built.front();
    EXPECT_EQ(window_spec.label, print_window_label(next));
    EXPECT_EQ(window_spec.address, "quillora://" + print_window_label(next) + "/documento");
    EXPECT_EQ(window_spec.restart_address, window_spec.address);
    EXPECT_EQ(window_spec.document, "Olá");
    EXPECT_EQ(window_spec.title, "nota");
    EXPECT_EQ(window_spec.inner_size, (quillora::shell::Size{860, 1000}));
    EXPECT_FALSE(window_spec.minimum_size);
    EXPECT_TRUE(window_spec.top_frame_scripts.empty());
    EXPECT_TRUE(window_spec.navigation);
    EXPECT_TRUE(window_spec.page_loaded);
    EXPECT_FALSE(window_spec.new_window);
    EXPECT_FALSE(window_spec.downloads);
    backend->built.clear();  // its hooks hold the backend
}

TEST(PrintCommand, SpendsTheNumberWhenTheShellCannotBuild) {
    auto backend = std::make_shared<RecordingBackend>();
    backend->refuse_with = "sem janela";
    const auto before = quillora::take_print_window_number();
    quillora::PrintWindows print_windows;
    const auto reply = quillora::run_print_command(R"({"html":"","nome":""})", AppHandle(backend), print_windows);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, "\"sem janela\"");
    EXPECT_EQ(quillora::take_print_window_number() - before, 2u);
}

TEST(PrintCommand, OpensAtMostTwentyWindowsAtOnceAndAnotherOnceOneHasClosed) {
    auto backend = std::make_shared<RecordingBackend>();
    quillora::PrintWindows print_windows;
    const auto call = [&] {
        return quillora::run_print_command(R"({"html":"x","nome":"n"})", AppHandle(backend), print_windows);
    };
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(call().ok) << i;
    const auto before = quillora::take_print_window_number();
    const auto refused = call();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, "\"comando imprimir recusado: há janelas de impressão demais abertas\"");
    EXPECT_EQ(backend->built.size(), 20u);
    EXPECT_EQ(quillora::take_print_window_number() - before, 1u) << "a refused call spends no number";

    backend->open.erase(backend->built.front().label);
    EXPECT_TRUE(call().ok);
    EXPECT_FALSE(call().ok);
    EXPECT_EQ(backend->built.size(), 21u);
    backend->built.clear();  // their hooks hold the backend
}

TEST(PrintCommand, AWindowTheShellCouldNotBuildTakesNoRoom) {
    auto backend = std::make_shared<RecordingBackend>();
    quillora::PrintWindows print_windows;
    backend->refuse_with = "sem janela";
    for (int i = 0; i < 25; ++i)
        EXPECT_FALSE(quillora::run_print_command(R"({"html":"","nome":""})", AppHandle(backend), print_windows).ok);
    backend->refuse_with.reset();
    EXPECT_TRUE(quillora::run_print_command(R"({"html":"","nome":""})", AppHandle(backend), print_windows).ok);
    backend->built.clear();
}

}  // namespace
