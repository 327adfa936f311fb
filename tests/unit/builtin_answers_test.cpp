// What a request to the built-in pages' scheme is answered, in both backends.

#include "quillora/shell/scheme_answer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "embedded.hpp"
#include "quillora/shell/window_document.hpp"

using namespace quillora::shell;

namespace {

// One shared string for all tests here. It must be defined before print_window, which copies the
// pointer, since variables in one source file are initialized in order.
const auto document = std::make_shared<const std::string>("<p>Relatório</p>");
const RequestingWindow print_window{"impressao-3", document};
// The null pointer marks a window that has no document of its own.
const RequestingWindow main_window{"principal", nullptr};

// An empty asking means that the request is tied to no window.
struct Case {
    const char* name;
    const char* address;
    std::optional<RequestingWindow> asking;
    int status;
    const char* content_type;
};

class AnsweringBuiltinRequests : public testing::TestWithParam<Case> {};

TEST_P(AnsweringBuiltinRequests, ServeThePagesAndEachDocumentToItsWindowAlone) {
    const auto& row = GetParam();
    const SchemeAnswer answer = answer_builtin_request(quillora::embedded::builtin_pages(), row.address, row.asking);
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.content_type, row.content_type);
    // Checked fatally because both branches below dereference the body, and even a 404 must have
    // one.
    ASSERT_TRUE(answer.body);
    if (row.status == 404) {
        EXPECT_EQ(*answer.body, "Página não encontrada");
        EXPECT_TRUE(answer.headers.empty());
    } else {
        EXPECT_FALSE(answer.body->empty());
    }
}

// A document is served only if the address's host is the label of the asking window and the path
// is /documento: impressao-3 gets its own, while principal or no window gets the same 404 as an
// unknown page. Built-in pages do not depend on who asks, as the logo row shows, and their paths
// are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, AnsweringBuiltinRequests,
    testing::Values(
        Case{"opening_screen", "quillora://localhost/index.html", main_window, 200, "text/html; charset=utf-8"},
        Case{"logo", "quillora://localhost/logo.svg", std::nullopt, 200, "image/svg+xml"},
        Case{"query_is_no_part_of_the_path", "quillora://localhost/index.html?falha=rede", main_window, 200,
             "text/html; charset=utf-8"},
        Case{"unknown_page", "quillora://localhost/nada.html", main_window, 404, "text/plain; charset=utf-8"},
        Case{"a_path_of_the_page", "quillora://localhost/INDEX.html", main_window, 404, "text/plain; charset=utf-8"},
        Case{"document_to_its_window", "quillora://impressao-3/documento", print_window, 200,
             "text/html; charset=utf-8"},
        Case{"document_to_another_window", "quillora://impressao-3/documento", main_window, 404,
             "text/plain; charset=utf-8"},
        Case{"document_to_no_window", "quillora://impressao-3/documento", std::nullopt, 404,
             "text/plain; charset=utf-8"},
        Case{"another_path_of_the_window", "quillora://impressao-3/outro", print_window, 404,
             "text/plain; charset=utf-8"},
        Case{"no_document_at_the_pages_host", "quillora://localhost/documento", print_window, 404,
             "text/plain; charset=utf-8"},
        Case{"another_scheme", "https://impressao-3/documento", print_window, 404, "text/plain; charset=utf-8"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AnsweringBuiltinRequests, GiveTheDocumentItsOwnOpaqueOriginWithoutCopyingIt) {
    const SchemeAnswer answer = answer_builtin_request(quillora::embedded::builtin_pages(),
                                                       window_document_address("impressao-3"), print_window);
    // Comparing shared pointers compares addresses, so a copy with the same text would fail.
    EXPECT_EQ(answer.body, document) << "shared, not copied";
    // The policy has to be the one and only header of the answer.
    const HeaderList expected{{"Content-Security-Policy", std::string(window_document_policy)}};
    EXPECT_EQ(answer.headers, expected);
}

}  // namespace
