#include <gtest/gtest.h>

#include "quillora/shell/response_routes.hpp"

using namespace quillora::shell;

namespace {

struct RouteCase {
    const char* name;
    ResponseFacts response;
    ResponseRoute expected;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class Responses : public testing::TestWithParam<RouteCase> {};

TEST_P(Responses, TopFrameFilesWithoutAViewerAreSaved) {
    EXPECT_EQ(route_response(GetParam().response), GetParam().expected);
}

constexpr auto save = ResponseRoute::SaveAsDownload;
constexpr auto engine = ResponseRoute::AsTheEngineDecides;

// top frame document, viewable, window saves downloads, status
INSTANTIATE_TEST_SUITE_P(Table, Responses,
                         testing::Values(RouteCase{"unviewable_page", {true, false, true, 200}, save},
                                         RouteCase{"partial_content", {true, false, true, 206}, save},
                                         RouteCase{"not_over_http", {true, false, true, 0}, save},
                                         RouteCase{"viewable_page_is_shown", {true, true, true, 200}, engine},
                                         RouteCase{"unviewable_frame_inside_a_page", {false, false, true, 200}, engine},
                                         RouteCase{"window_without_a_download_hook", {true, false, false, 200}, engine},
                                         RouteCase{"no_content_leaves_the_page", {true, false, true, 204}, engine},
                                         RouteCase{"reset_content_leaves_the_page", {true, false, true, 205}, engine},
                                         RouteCase{"not_found_body_is_no_file", {true, false, true, 404}, engine},
                                         RouteCase{"server_error_body_is_no_file", {true, false, true, 500}, engine},
                                         RouteCase{"informational_is_no_file", {true, false, true, 101}, engine},
                                         RouteCase{"redirect_is_no_file", {true, false, true, 302}, engine},
                                         RouteCase{"negative_status", {true, false, true, -1}, engine}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
