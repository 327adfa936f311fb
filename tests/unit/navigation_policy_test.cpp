#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "build_config.hpp"
#include "navigation_policy.hpp"

using quillora::decide_navigation;
using quillora::decide_new_window;
using quillora::HandOff;
using quillora::load_test;
using quillora::NavigationDecision;
using quillora::NavigationTables;
using quillora::shell::FrameScope;
using quillora::shell::NavigationRequest;
using quillora::shell::NavigationVerdict;
using quillora::shell::NewWindowRequest;
using quillora::shell::split_url;
using quillora::shell::Url;

namespace {

// As this backend has it: no web host serves the built-in pages.
const NavigationTables service_only{"quillora", std::nullopt, {"www.quillora.com.br", "quillora.com.br"}};
// A shell that would serve its pages over http(s) too.
const NavigationTables with_builtin_host{"quillora", "localhost", {"www.quillora.com.br", "quillora.com.br"}};
const NavigationTables with_ipv6_builtin_host{"quillora", "[::1]", {"www.quillora.com.br", "quillora.com.br"}};

Url parsed(const char* text) {
    auto url = split_url(text);
    if (!url) ADD_FAILURE() << "does not parse: " << text;
    return url.value_or(Url{});
}

struct LoadCase {
    const char* name;
    const NavigationTables* tables;
    const char* url;  // through the normaliser, as the shell hands it over
    NavigationVerdict expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name << " " << c.url; }

class TheLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(TheLoadTest, AnswersAsTheTableSays) {
    EXPECT_EQ(load_test(parsed(GetParam().url), *GetParam().tables), GetParam().expected);
}

constexpr auto L = NavigationVerdict::Load;
constexpr auto R = NavigationVerdict::Refuse;

INSTANTIATE_TEST_SUITE_P(
    Rows, TheLoadTest,
    testing::Values(
        // Schemes that load anywhere.
        LoadCase{"blob", &service_only, "blob:https://www.quillora.com.br/5f0c-11", L},
        LoadCase{"blob_of_a_foreign_page", &service_only, "blob:https://evil.example/5f0c", L},
        LoadCase{"data", &service_only, "data:text/html;charset=utf-8;base64,PHA+", L},
        LoadCase{"about_blank", &service_only, "about:blank", L},
        LoadCase{"about_srcdoc", &service_only, "about:srcdoc", L},
        LoadCase{"own_scheme", &service_only, "quillora://localhost/index.html", L},
        LoadCase{"own_scheme_capitals", &service_only, "QUILLORA://localhost/index.html", L},
        LoadCase{"own_scheme_any_host", &service_only, "quillora://elsewhere/x", L},
        LoadCase{"bridge_scheme_is_not_own", &service_only, "quillora-ipc://localhost/imprimir", R},
        LoadCase{"own_scheme_as_prefix", &service_only, "quilloras://localhost/index.html", R},
        // https on the service.
        LoadCase{"https_www_host", &service_only, "https://www.quillora.com.br/entrar", L},
        LoadCase{"https_bare_host", &service_only, "https://quillora.com.br/", L},
        LoadCase{"https_explicit_port", &service_only, "https://www.quillora.com.br:8443/x", L},
        LoadCase{"https_user_and_password", &service_only, "https://ana:segredo@quillora.com.br/x", L},
        LoadCase{"https_capitals", &service_only, "HTTPS://WWW.Quillora.COM.BR/Entrar?A=B", L},
        LoadCase{"https_query_right_after_host", &service_only, "https://quillora.com.br?x=1", L},
        // https elsewhere, and the traps.
        LoadCase{"https_foreign", &service_only, "https://example.org/", R},
        LoadCase{"sub_domain", &service_only, "https://app.quillora.com.br/", R},
        LoadCase{"ends_with_service_host", &service_only, "https://evilquillora.com.br/", R},
        LoadCase{"ends_with_www_host", &service_only, "https://xwww.quillora.com.br/", R},
        LoadCase{"begins_with_service_host", &service_only, "https://www.quillora.com.br.evil.example/", R},
        LoadCase{"service_host_minus_a_label", &service_only, "https://www.quillora.com/", R},
        LoadCase{"trailing_dot", &service_only, "https://www.quillora.com.br./", R},
        LoadCase{"service_host_as_user_name", &service_only, "https://www.quillora.com.br@evil.example/", R},
        LoadCase{"service_host_as_password", &service_only, "https://u:www.quillora.com.br@evil.example/", R},
        LoadCase{"service_host_in_path", &service_only, "https://evil.example/www.quillora.com.br", R},
        LoadCase{"ipv6", &service_only, "https://[2001:db8::1]/", R},
        LoadCase{"ipv4", &service_only, "https://127.0.0.1/", R},
        LoadCase{"https_no_host", &service_only, "https:///entrar", R},
        LoadCase{"https_opaque", &service_only, "https:www.quillora.com.br", R},
        // http is never the service, and no http host serves built-in pages here.
        LoadCase{"http_www_host", &service_only, "http://www.quillora.com.br/entrar", R},
        LoadCase{"http_bare_host", &service_only, "http://quillora.com.br/", R},
        LoadCase{"http_localhost_without_builtin_host", &service_only, "http://localhost/index.html", R},
        LoadCase{"https_localhost_without_builtin_host", &service_only, "https://localhost/index.html", R},
        LoadCase{"http_foreign", &service_only, "http://example.org/", R},
        LoadCase{"http_no_host", &service_only, "http:", R},
        // A shell that serves its pages over http(s) under one host.
        LoadCase{"http_builtin_host", &with_builtin_host, "http://localhost/index.html", L},
        LoadCase{"https_builtin_host", &with_builtin_host, "https://localhost:1430/logo.svg", L},
        LoadCase{"http_builtin_host_capitals", &with_builtin_host, "HTTP://LOCALHOST/index.html", L},
        LoadCase{"http_builtin_host_as_prefix", &with_builtin_host, "http://localhost.evil.example/", R},
        LoadCase{"http_service_host_still_refused", &with_builtin_host, "http://www.quillora.com.br/", R},
        LoadCase{"ipv6_builtin_host", &with_ipv6_builtin_host, "http://[::1]:8080/index.html", L},
        LoadCase{"other_ipv6_host", &with_ipv6_builtin_host, "http://[::2]/index.html", R},
        LoadCase{"ftp_builtin_host", &with_builtin_host, "ftp://localhost/", R},
        // Every other scheme.
        LoadCase{"mailto", &service_only, "mailto:contato@quillora.com.br", R},
        LoadCase{"tel", &service_only, "tel:+5511999999999", R},
        LoadCase{"whatsapp", &service_only, "whatsapp://send?phone=5511999999999", R},
        LoadCase{"file", &service_only, "file:///etc/passwd", R},
        LoadCase{"ftp_on_service_host", &service_only, "ftp://www.quillora.com.br/", R},
        LoadCase{"sms", &service_only, "sms:+5511999999999", R},
        LoadCase{"javascript", &service_only, "javascript:alert(1)", R},
        LoadCase{"wss_on_service_host", &service_only, "wss://www.quillora.com.br/", R},
        LoadCase{"unknown_scheme_with_service_host", &service_only, "x-app://www.quillora.com.br/", R}),
    [](const auto& row) { return std::string(row.param.name); });

// Rows the normaliser cannot produce: the test itself must still be exact.
TEST(TheLoadTestUnnormalised, ComparesExactly) {
    EXPECT_EQ(load_test(Url{"https", "WWW.QUILLORA.COM.BR", "https://WWW.QUILLORA.COM.BR/"}, service_only),
              NavigationVerdict::Refuse);
    EXPECT_EQ(load_test(Url{"HTTPS", "www.quillora.com.br", "HTTPS://www.quillora.com.br/"}, service_only),
              NavigationVerdict::Refuse);
    EXPECT_EQ(load_test(Url{"Data", std::nullopt, "Data:,x"}, service_only), NavigationVerdict::Refuse);
    EXPECT_EQ(load_test(Url{"https", "", "https:///"}, service_only), NavigationVerdict::Refuse);
    EXPECT_EQ(load_test(Url{"", "www.quillora.com.br", "//www.quillora.com.br/"}, service_only),
              NavigationVerdict::Refuse);
    EXPECT_EQ(load_test(Url{"", std::nullopt, ""}, with_builtin_host), NavigationVerdict::Refuse);
    // An empty own scheme stands for nothing.
    const NavigationTables no_own_scheme{"", std::nullopt, {"www.quillora.com.br", "quillora.com.br"}};
    EXPECT_EQ(load_test(Url{"", std::nullopt, ":x"}, no_own_scheme), NavigationVerdict::Refuse);
    // A host with an embedded NUL is not the service host.
    EXPECT_EQ(load_test(Url{"https", std::string("www.quillora.com.br\0.evil", 25), "https://x/"}, service_only),
              NavigationVerdict::Refuse);
}

TEST(ProgramTables, AreTheBuildsServiceHostsAndTheShellsOwnScheme) {
    const auto& tables = quillora::program_tables();
    EXPECT_EQ(tables.own_scheme, "quillora");
    EXPECT_EQ(tables.builtin_host, std::nullopt);
    EXPECT_EQ(tables.service_hosts, quillora::build::service_hosts);
    EXPECT_EQ(tables.service_hosts[0].substr(0, 4), "www.");
    EXPECT_EQ(tables.service_hosts[0].substr(4), tables.service_hosts[1]);
}

struct HandOffCase {
    const char* name;
    Url url;
    HandOff expected;
};

void PrintTo(const HandOffCase& c, std::ostream* os) { *os << c.name; }

class TheExternalHandOff : public testing::TestWithParam<HandOffCase> {};

TEST_P(TheExternalHandOff, TakesOnlyTheFiveSchemesExactly) {
    EXPECT_EQ(quillora::external_hand_off(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TheExternalHandOff,
    testing::Values(HandOffCase{"tel", parsed("tel:+5511999999999"), HandOff::ToOpener},
                    HandOffCase{"http", parsed("http://example.org/"), HandOff::ToOpener},
                    HandOffCase{"https", parsed("https://example.org/"), HandOff::ToOpener},
                    HandOffCase{"mailto", parsed("mailto:a@b.example"), HandOff::ToOpener},
                    HandOffCase{"whatsapp", parsed("whatsapp://send?text=oi"), HandOff::ToOpener},
                    HandOffCase{"sms", parsed("sms:+5511999999999"), HandOff::None},
                    HandOffCase{"file", parsed("file:///etc/passwd"), HandOff::None},
                    HandOffCase{"ftp", parsed("ftp://example.org/"), HandOff::None},
                    HandOffCase{"javascript", parsed("javascript:alert(1)"), HandOff::None},
                    HandOffCase{"data", parsed("data:,x"), HandOff::None},
                    HandOffCase{"about", parsed("about:blank"), HandOff::None},
                    HandOffCase{"own_scheme", parsed("quillora://localhost/index.html"), HandOff::None},
                    HandOffCase{"prefix_of_a_scheme", parsed("mail:a@b.example"), HandOff::None},
                    HandOffCase{"longer_scheme", parsed("https2://example.org/"), HandOff::None},
                    HandOffCase{"unnormalised_capitals", Url{"HTTPS", "example.org", "HTTPS://example.org/"},
                                HandOff::None},
                    HandOffCase{"empty_scheme", Url{"", std::nullopt, ""}, HandOff::None}),
    [](const auto& row) { return std::string(row.param.name); });

struct NavigationCase {
    const char* name;
    const char* url;
    FrameScope scope;
    bool user_gesture;
    NavigationDecision expected;
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name << " " << c.url; }

class NavigatingInPlace : public testing::TestWithParam<NavigationCase> {};

TEST_P(NavigatingInPlace, LoadsRefusesAndHandsOff) {
    const auto& c = GetParam();
    EXPECT_EQ(decide_navigation(NavigationRequest{parsed(c.url), c.scope, c.user_gesture}, service_only), c.expected);
}

constexpr auto U = FrameScope::Unknown;
constexpr auto T = FrameScope::TopFrame;
constexpr NavigationDecision loads{NavigationVerdict::Load, HandOff::None};
constexpr NavigationDecision handed_off{NavigationVerdict::Refuse, HandOff::ToOpener};
constexpr NavigationDecision dropped{NavigationVerdict::Refuse, HandOff::None};

INSTANTIATE_TEST_SUITE_P(
    Rows, NavigatingInPlace,
    testing::Values(NavigationCase{"service_in_any_frame", "https://www.quillora.com.br/x", U, true, loads},
                    NavigationCase{"service_in_top_frame", "https://quillora.com.br/x", T, false, loads},
                    NavigationCase{"own_scheme_in_top_frame", "quillora://localhost/index.html", T, false, loads},
                    NavigationCase{"data_in_top_frame", "data:text/html,<p>x", T, false, loads},
                    NavigationCase{"blob_in_any_frame", "blob:https://www.quillora.com.br/1", U, false, loads},
                    NavigationCase{"about_blank_in_any_frame", "about:blank", U, false, loads},
                    // Web URLs the test refuses: a frame loads them, the top frame hands them off.
                    NavigationCase{"foreign_https_frame_or_top_unknown", "https://example.org/", U, false, loads},
                    NavigationCase{"foreign_https_clicked_unknown", "https://example.org/", U, true, loads},
                    NavigationCase{"foreign_https_in_top_frame", "https://example.org/", T, false, handed_off},
                    NavigationCase{"service_http_unknown", "http://www.quillora.com.br/", U, true, loads},
                    NavigationCase{"service_http_in_top_frame", "http://www.quillora.com.br/", T, false, handed_off},
                    NavigationCase{"sub_domain_in_top_frame", "https://app.quillora.com.br/", T, false, handed_off},
                    // Handlers start only on the user's action, never for a frame by itself.
                    NavigationCase{"mailto_clicked", "mailto:a@b.example", U, true, handed_off},
                    NavigationCase{"mailto_by_script_alone", "mailto:a@b.example", U, false, dropped},
                    NavigationCase{"tel_clicked", "tel:+5511999999999", U, true, handed_off},
                    NavigationCase{"tel_by_script_alone", "tel:+5511999999999", U, false, dropped},
                    NavigationCase{"whatsapp_clicked", "whatsapp://send?phone=55", U, true, handed_off},
                    NavigationCase{"whatsapp_by_script_alone", "whatsapp://send?phone=55", U, false, dropped},
                    NavigationCase{"mailto_reaching_top_frame", "mailto:a@b.example", T, false, handed_off},
                    // Everything else vanishes, clicked or not.
                    NavigationCase{"file_clicked", "file:///etc/passwd", U, true, dropped},
                    NavigationCase{"ftp_clicked", "ftp://example.org/", U, true, dropped},
                    NavigationCase{"sms_clicked", "sms:+5511999999999", U, true, dropped},
                    NavigationCase{"javascript_clicked", "javascript:alert(1)", U, true, dropped},
                    NavigationCase{"bridge_scheme", "quillora-ipc://localhost/imprimir", U, true, dropped},
                    NavigationCase{"file_in_top_frame", "file:///etc/passwd", T, false, dropped}),
    [](const auto& row) { return std::string(row.param.name); });

struct NewWindowCase {
    const char* name;
    const char* url;
    HandOff expected;
};

void PrintTo(const NewWindowCase& c, std::ostream* os) { *os << c.name << " " << c.url; }

class AskingForANewWindow : public testing::TestWithParam<NewWindowCase> {};

TEST_P(AskingForANewWindow, HandsOffWithoutTheLoadTest) {
    EXPECT_EQ(decide_new_window(NewWindowRequest{parsed(GetParam().url)}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AskingForANewWindow,
                         testing::Values(NewWindowCase{"service_page_goes_to_the_browser",
                                                       "https://www.quillora.com.br/x", HandOff::ToOpener},
                                         NewWindowCase{"service_http", "http://quillora.com.br/", HandOff::ToOpener},
                                         NewWindowCase{"foreign", "https://example.org/", HandOff::ToOpener},
                                         NewWindowCase{"mailto", "mailto:a@b.example", HandOff::ToOpener},
                                         NewWindowCase{"tel", "tel:+55", HandOff::ToOpener},
                                         NewWindowCase{"whatsapp", "whatsapp://send?phone=55", HandOff::ToOpener},
                                         NewWindowCase{"no_address", "about:blank", HandOff::None},
                                         NewWindowCase{"own_scheme", "quillora://localhost/index.html", HandOff::None},
                                         NewWindowCase{"data", "data:text/html,x", HandOff::None},
                                         NewWindowCase{"blob", "blob:https://www.quillora.com.br/1", HandOff::None},
                                         NewWindowCase{"file", "file:///etc/passwd", HandOff::None},
                                         NewWindowCase{"ftp", "ftp://example.org/", HandOff::None},
                                         NewWindowCase{"sms", "sms:+55", HandOff::None}),
                         [](const auto& row) { return std::string(row.param.name); });

// The hooks' only addition to the decisions: the opener call. The opener here
// records instead of launching; the end-to-end tests use the real one.
class RecordingBackend final : public quillora::shell::detail::Backend,
                               public quillora::shell::Opener,
                               public quillora::shell::Dialogs,
                               public quillora::shell::Paths {
public:
    explicit RecordingBackend(bool opener_fails) : opener_fails_(opener_fails) {}
    std::vector<std::string> opened;

    bool queue(std::function<void()>) override { return false; }
    std::unique_ptr<quillora::shell::Window> find_window(std::string_view) override { return nullptr; }
    quillora::shell::Result<void> build_window(quillora::shell::WindowSpec) override { return {}; }
    Opener& opener() override { return *this; }
    Dialogs& dialogs() override { return *this; }
    Paths& paths() override { return *this; }
    // The program's only fetch is the update check's, which these never start.
    quillora::shell::Result<std::string> fetch_https(const quillora::shell::HttpsRequest&) override { std::abort(); }

    quillora::shell::Result<void> open_url(const std::string& url) override {
        opened.push_back(url);
        if (opener_fails_) return quillora::shell::Error{"no handler"};
        return {};
    }
    quillora::shell::Result<void> open_path(const std::filesystem::path&) override {
        ADD_FAILURE() << "a URL is never opened as a path";
        return {};
    }
    std::optional<std::string> content_type(const std::filesystem::path&) override {
        ADD_FAILURE() << "the policy asks for no file's type";
        return std::nullopt;
    }
    void show(quillora::shell::MessageDialog, std::function<void(quillora::shell::DialogAnswer)>) override {
        ADD_FAILURE() << "the policy shows nothing";
    }
    quillora::shell::Result<std::filesystem::path> downloads_folder() override { return std::filesystem::path{}; }
    std::optional<std::filesystem::path> web_data_folder() override { return std::nullopt; }

private:
    bool opener_fails_;
};

class TheHooks : public testing::TestWithParam<bool> {};

TEST_P(TheHooks, HandTheWholeTextOnceAndIgnoreTheOutcome) {
    auto backend = std::make_shared<RecordingBackend>(GetParam());
    const quillora::shell::AppHandle app(backend);
    const auto navigation = quillora::make_navigation_hook(app);
    const auto new_window = quillora::make_new_window_hook(app);

    const char* foreign = "https://u:p@example.org:8443/a%20b?q=1&r=%C3%A9#frag";
    EXPECT_EQ(navigation({parsed(foreign), T, false}), NavigationVerdict::Refuse);
    EXPECT_EQ(navigation({parsed(foreign), U, true}), NavigationVerdict::Load);
    EXPECT_EQ(navigation({parsed("https://www.quillora.com.br/"), T, false}), NavigationVerdict::Load);
    EXPECT_EQ(navigation({parsed("mailto:a@b.example?subject=Ol%C3%A1"), U, true}), NavigationVerdict::Refuse);
    EXPECT_EQ(navigation({parsed("tel:+55"), U, false}), NavigationVerdict::Refuse);
    new_window({parsed("https://www.quillora.com.br/x#y")});
    new_window({parsed("about:blank")});

    EXPECT_EQ(backend->opened, (std::vector<std::string>{foreign, "mailto:a@b.example?subject=Ol%C3%A1",
                                                         "https://www.quillora.com.br/x#y"}));
}

INSTANTIATE_TEST_SUITE_P(OpenerOutcome, TheHooks, testing::Values(false, true),
                         [](const auto& row) { return row.param ? "opener_fails" : "opener_succeeds"; });

}  // namespace
