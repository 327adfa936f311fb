#include <gtest/gtest.h>

#include <string>

#include "quillora/shell/unicode_text.hpp"
#include "update_notice.hpp"

using quillora::judge_download_link;
using quillora::LinkVerdict;
using quillora::plan_update_notice;
using quillora::update_message;
using quillora::shell::has_visible_text;

namespace {

const std::string message_of_2_0 =
    "Há uma versão nova do programa Quillora (2.0). Você está com a 1.0.0.\n\n"
    "Baixe e instale por cima: seus dados continuam no sistema.";

struct NotesCase {
    const char* name;
    std::optional<std::string> notes;
    std::string expected_message;
};

void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

class UpdateMessages : public testing::TestWithParam<NotesCase> {};

TEST_P(UpdateMessages, AddTheNotesParagraphOnlyForVisibleNotes) {
    EXPECT_EQ(update_message("2.0", "1.0.0", GetParam().notes), GetParam().expected_message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateMessages,
    testing::Values(NotesCase{"absent", std::nullopt, message_of_2_0}, NotesCase{"empty", "", message_of_2_0},
                    NotesCase{"ascii_spaces_and_breaks", " \t\r\n\v\f ", message_of_2_0},
                    NotesCase{"no_break_and_ideographic_spaces", "\u00A0\u3000\u2007\u202F", message_of_2_0},
                    NotesCase{"line_and_paragraph_separators", "\u2028\u2029\u0085", message_of_2_0},
                    NotesCase{"ogham_and_em_spaces", "\u1680\u2003\u200A\u205F", message_of_2_0},
                    NotesCase{"plain", "Correções.", message_of_2_0 + "\n\nNovidades: Correções."},
                    NotesCase{"surrounding_spaces_kept", "  Novo\n\n", message_of_2_0 + "\n\nNovidades:   Novo\n\n"},
                    NotesCase{"one_letter_among_spaces", "\u3000 x \u2028",
                              message_of_2_0 + "\n\nNovidades: \u3000 x \u2028"},
                    // Not White_Space in Unicode, though they show nothing.
                    NotesCase{"zero_width_space", "\u200B", message_of_2_0 + "\n\nNovidades: \u200B"},
                    NotesCase{"byte_order_mark", "\uFEFF", message_of_2_0 + "\n\nNovidades: \uFEFF"},
                    NotesCase{"nul", std::string(1, '\0'), message_of_2_0 + "\n\nNovidades: " + std::string(1, '\0')}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(UpdateMessages, ShowTheOfferedVersionExactlyAsReceived) {
    EXPECT_EQ(update_message(" v2.0-β ", "1.0.0", std::nullopt),
              "Há uma versão nova do programa Quillora ( v2.0-β ). Você está com a 1.0.0.\n\n"
              "Baixe e instale por cima: seus dados continuam no sistema.");
}

TEST(VisibleText, TreatsBrokenUtf8AsVisible) {
    EXPECT_TRUE(has_visible_text("\xE3\x80"));  // U+3000 cut short
    EXPECT_TRUE(has_visible_text(" \xC2"));     // lead byte of U+00A0 alone
    EXPECT_TRUE(has_visible_text("\x80\x80"));  // continuation bytes alone
    EXPECT_TRUE(has_visible_text("\xC0\xA0"));  // a space in an overlong form
    EXPECT_FALSE(has_visible_text("\xC2\xA0\x20"));
}

struct LinkCase {
    const char* name;
    std::string link;
    LinkVerdict verdict;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DownloadLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(DownloadLinks, OpenOnlyAbsoluteWebAddresses) {
    EXPECT_EQ(judge_download_link(GetParam().link), GetParam().verdict);
}

constexpr auto open = LinkVerdict::Open;
constexpr auto nothing = LinkVerdict::OpenNothing;

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadLinks,
    testing::Values(
        LinkCase{"https_installer", "https://www.quillora.com.br/baixar/Quillora-2.0.exe", open},
        LinkCase{"http_with_port_query_fragment", "http://downloads.example:8080/q?v=2#x", open},
        LinkCase{"upper_case_scheme", "HTTPS://www.quillora.com.br/baixar", open},
        LinkCase{"ipv6_host", "https://[::1]/q.exe", open},
        LinkCase{"user_info", "https://u:p@www.quillora.com.br/", open}, LinkCase{"empty", "", nothing},
        LinkCase{"white_space_only", " ", nothing}, LinkCase{"leading_space", " https://www.quillora.com.br/", nothing},
        LinkCase{"inner_space", "https://www.quillora.com.br/a b", nothing},
        LinkCase{"line_feed", "https://www.quillora.com.br/\nx", nothing},
        LinkCase{"nul_hides_rest", std::string("https://a.b/\0file:///bin/sh", 27), nothing},
        LinkCase{"relative_path", "/baixar", nothing}, LinkCase{"no_scheme", "www.quillora.com.br/baixar", nothing},
        LinkCase{"local_program", "/usr/bin/xterm", nothing},
        LinkCase{"windows_program", "C:\\Windows\\System32\\calc.exe", nothing},
        LinkCase{"file_url", "file:///usr/bin/xterm", nothing},
        LinkCase{"smb_share", "smb://host/share/setup.exe", nothing},
        LinkCase{"javascript", "javascript:alert(1)", nothing},
        LinkCase{"data", "data:text/html,<script>1</script>", nothing}, LinkCase{"mailto", "mailto:a@b.com", nothing},
        LinkCase{"ftp", "ftp://host/q.exe", nothing}, LinkCase{"lookalike_scheme", "https-x://host/", nothing},
        LinkCase{"scheme_only", "https:", nothing}, LinkCase{"slashes_only", "https://", nothing},
        // Read with "path" and "host" as the host, as a browser reads them too.
        LinkCase{"three_slashes", "https:///path", open}, LinkCase{"one_slash", "https:/host/path", open}),
    [](const auto& row) { return std::string(row.param.name); });

constexpr std::string_view origin = "https://www.quillora.com.br";

TEST(PlanningTheNotice, ComposesTheWholeDialogForANewerVersion) {
    const auto notice = plan_update_notice(R"({"versao":"1.1","notas":" Mais rápido "})", "1.0.0", origin, "windows");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->dialog.title, "Atualização do Quillora");
    EXPECT_EQ(notice->dialog.message,
              "Há uma versão nova do programa Quillora (1.1). Você está com a 1.0.0.\n\n"
              "Baixe e instale por cima: seus dados continuam no sistema.\n\nNovidades:  Mais rápido ");
    EXPECT_EQ(notice->dialog.kind, quillora::shell::DialogKind::Information);
    EXPECT_EQ(notice->dialog.accept_label, "Baixar agora");
    EXPECT_EQ(notice->dialog.decline_label, "Depois");
    EXPECT_EQ(notice->link, "https://www.quillora.com.br/baixar");
}

struct PlanCase {
    const char* name;
    const char* system;
    std::string body;
    bool shows_notice;
    std::optional<std::string> link;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanningTheNotice : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanningTheNotice, ShowsOnlyNewerVersionsAndPicksTheLink) {
    const auto notice = plan_update_notice(GetParam().body, "1.0.0", origin, GetParam().system);
    ASSERT_EQ(notice.has_value(), GetParam().shows_notice);
    if (notice) {
        EXPECT_EQ(notice->link, GetParam().link);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanningTheNotice,
    testing::Values(
        PlanCase{"windows_link_used", "windows", R"({"versao":"2","windows":"https://cdn.example/q.exe"})", true,
                 "https://cdn.example/q.exe"},
        PlanCase{"windows_null_uses_default", "windows", R"({"versao":"2","windows":null})", true,
                 "https://www.quillora.com.br/baixar"},
        PlanCase{"mac_link_not_used", "windows", R"({"versao":"2","mac":"https://cdn.example/q.dmg"})", true,
                 "https://www.quillora.com.br/baixar"},
        PlanCase{"empty_windows_opens_nothing", "windows", R"({"versao":"2","windows":""})", true, std::nullopt},
        PlanCase{"local_program_opens_nothing", "windows", R"({"versao":"2","windows":"/usr/bin/xterm"})", true,
                 std::nullopt},
        PlanCase{"file_url_opens_nothing", "windows", R"({"versao":"2","windows":"file:///tmp/x.desktop"})", true,
                 std::nullopt},
        PlanCase{"linux_link_used_on_linux", "linux",
                 R"({"versao":"2","windows":"https://cdn.example/q.exe","linux":"https://cdn.example/q.deb"})", true,
                 "https://cdn.example/q.deb"},
        PlanCase{"windows_link_not_used_on_linux", "linux", R"({"versao":"2","windows":"https://cdn.example/q.exe"})",
                 true, "https://www.quillora.com.br/baixar"},
        PlanCase{"linux_null_uses_default", "linux", R"({"versao":"2","linux":null})", true,
                 "https://www.quillora.com.br/baixar"},
        PlanCase{"empty_linux_opens_nothing", "linux", R"({"versao":"2","linux":""})", true, std::nullopt},
        PlanCase{"linux_link_not_used_on_windows", "windows", R"({"versao":"2","linux":"https://cdn.example/q.deb"})",
                 true, "https://www.quillora.com.br/baixar"},
        PlanCase{"linux_number_rejects_the_manifest", "linux", R"({"versao":"2","linux":1})", false, std::nullopt},
        PlanCase{"equal_version", "windows", R"({"versao":"1.0.0"})", false, std::nullopt},
        PlanCase{"older_version", "windows", R"({"versao":"0.9.9"})", false, std::nullopt},
        PlanCase{"fourth_piece_only", "windows", R"({"versao":"1.0.0.1"})", false, std::nullopt},
        PlanCase{"all_pieces_zero", "windows", R"({"versao":"v2.0.0"})", false, std::nullopt},
        PlanCase{"versao_number", "windows", R"({"versao":2})", false, std::nullopt},
        PlanCase{"versao_twice", "windows", R"({"versao":"2","versao":"3"})", false, std::nullopt},
        PlanCase{"html_body", "windows", "<html><body>Quillora</body></html>", false, std::nullopt},
        PlanCase{"empty_body", "windows", "", false, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
