// The Win32 shell's own logic, run under wine: what crosses from the runtime and
// from a second start, and what the shell refuses of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "com_handler.hpp"
#include "crash_dumps.hpp"
#include "environment_options.hpp"
#include "facilities.hpp"
#include "quillora/shell/failure_log.hpp"
#include "https_fetch.hpp"
#include "load_reports.hpp"
#include "permission_requests.hpp"
#include "start_failure.hpp"
#include "support_log.hpp"
#include "taskbar_progress.hpp"
#include "text_encoding.hpp"
#include "unresponsive_page.hpp"
#include "web_window.hpp"

using namespace quillora::shell;
using namespace quillora::shell::win32;

namespace {

template <class Case>
struct Named {
    static std::string name(const testing::TestParamInfo<Case>& info) { return info.param.name; }
};

// ----- our own COM objects

// What a handler holds goes with the handler's last reference, and no sooner: a
// leaked handler would keep its window's parts, and the backend, alive.
TEST(ComObjects, AHandlerLivesAsLongAsItsReferences) {
    const auto held = std::make_shared<int>(0);
    {
        auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
            [held](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) { return S_OK; });
        EXPECT_EQ(held.use_count(), 2);
        {
            const auto runtime_copy = handler;  // the runtime's own reference
            handler.Reset();
            EXPECT_EQ(held.use_count(), 2);
            EXPECT_EQ(runtime_copy->Invoke(nullptr, nullptr), S_OK);
        }
        EXPECT_EQ(held.use_count(), 1);
    }
    EXPECT_EQ(held.use_count(), 1);
}

// A handler that drops the last reference to itself while it runs, as a part
// letting go of its registration in the event does, keeps what it holds until
// it returns. The body reads only statics after the drop: without the hold,
// its closure is gone by then.
TEST(ComObjects, AHandlerRemovedWhileItRunsFinishesFirst) {
    static bool gone = false;
    struct Sentinel {
        ~Sentinel() { gone = true; }
    };
    static Microsoft::WRL::ComPtr<ICoreWebView2NavigationStartingEventHandler> registration;
    static bool gone_while_running = true;
    registration = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        [held = std::make_shared<Sentinel>()](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
            registration.Reset();  // the only reference there was
            gone_while_running = gone;
            return S_OK;
        });
    ICoreWebView2NavigationStartingEventHandler* raw = registration.Get();
    EXPECT_EQ(raw->Invoke(nullptr, nullptr), S_OK);
    EXPECT_FALSE(gone_while_running);
    EXPECT_TRUE(gone);  // and then it went
}

// COM's rules: one identity for IUnknown whichever interface is asked, each
// offered interface found, anything else refused with the out pointer cleared.
TEST(ComObjects, AnswerForTheirInterfacesAlone) {
    auto options = make_environment_options(EnvironmentSettings{});
    ASSERT_TRUE(options);
    Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions4> fourth;
    ASSERT_EQ(options.As(&fourth), S_OK);
    Microsoft::WRL::ComPtr<IUnknown> from_first;
    Microsoft::WRL::ComPtr<IUnknown> from_fourth;
    ASSERT_EQ(options.As(&from_first), S_OK);
    ASSERT_EQ(fourth.As(&from_fourth), S_OK);
    EXPECT_EQ(from_first.Get(), from_fourth.Get());
    void* other = &other;
    EXPECT_EQ(options->QueryInterface(__uuidof(ICoreWebView2Settings), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(options->QueryInterface(__uuidof(ICoreWebView2EnvironmentOptions), nullptr), E_POINTER);

    // Nothing a handler throws reaches the runtime: the call fails instead.
    auto throwing = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) -> HRESULT { throw std::runtime_error("x"); });
    EXPECT_EQ(throwing->Invoke(nullptr, nullptr), E_FAIL);
}

TEST(ComObjects, TheEnvironmentOptionsAreFreedWithTheirLastReference) {
    auto options = make_environment_options(EnvironmentSettings{});
    ASSERT_TRUE(options);
    options->AddRef();
    EXPECT_EQ(options->Release(), 1u);
}

// ----- text crossing the Win32 API

TEST(TextEncoding, RoundTripsWhatIsWellFormedAndRefusesTheRest) {
    EXPECT_EQ(utf16_from_utf8("João"), std::wstring(L"Jo\u00e3o"));
    EXPECT_EQ(utf8_from_utf16(L"Jo\u00e3o \U0001F600"), std::string("João \xF0\x9F\x98\x80"));
    EXPECT_EQ(utf16_from_utf8("\xC3"), std::nullopt);
    EXPECT_EQ(utf8_from_utf16(std::wstring(1, wchar_t(0xD800))), std::nullopt);
    EXPECT_EQ(utf8_lenient(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_of(path_from_utf8("C:\\Users\\João\\relatório.pdf")), "C:\\Users\\João\\relatório.pdf");
}

// ----- what the runtime's reports mean to the program

// Every status the runtime names, as a completion with HttpStatusCode 0 reads.
struct FailedLoadCase {
    const char* name;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    FailedLoad without_answer;
};

class FailedLoads : public testing::TestWithParam<FailedLoadCase>, public Named<FailedLoadCase> {};

TEST_P(FailedLoads, OnlyAConnectionOrACertificateTakesTheLostConnectionScreen) {
    const auto& row = GetParam();
    EXPECT_EQ(classify_failed_load({row.status, 0}), row.without_answer);
    // A runtime without HttpStatusCode: the status alone decides, the same way.
    EXPECT_EQ(classify_failed_load({row.status, std::nullopt}), row.without_answer);
    // The service answered: its own error page, unless the load was stopped or its certificate refused.
    for (const int http : {401, 403, 404, 500, 503}) {
        const FailedLoad answered =
            row.without_answer == FailedLoad::CertificateError || row.without_answer == FailedLoad::Stopped
                ? row.without_answer
                : FailedLoad::ErrorPage;
        EXPECT_EQ(classify_failed_load({row.status, http}), answered) << http;
        EXPECT_EQ(failure_kind(classify_failed_load({row.status, http})),
                  answered == FailedLoad::CertificateError ? std::optional(LoadFailureKind::Tls) : std::nullopt)
            << http;
    }
    // A download, reported before the completion, is never a failure of the page.
    EXPECT_EQ(classify_failed_load({row.status, 0, true}), FailedLoad::Download);
    EXPECT_EQ(classify_failed_load({row.status, 0, true, true}), FailedLoad::Download);
    // The program's own answer limit ran out: the Stop it gave ends the load.
    EXPECT_EQ(classify_failed_load({row.status, 0, false, true}), FailedLoad::LostConnection);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStatus, FailedLoads,
    testing::Values(
        FailedLoadCase{"unknown", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, FailedLoad::Other},
        FailedLoadCase{"common_name", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT,
                       FailedLoad::CertificateError},
        FailedLoadCase{"expired", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, FailedLoad::CertificateError},
        FailedLoadCase{"client_certificate", COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS,
                       FailedLoad::CertificateError},
        FailedLoadCase{"revoked", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, FailedLoad::CertificateError},
        FailedLoadCase{"invalid", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, FailedLoad::CertificateError},
        FailedLoadCase{"server_unreachable", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE,
                       FailedLoad::LostConnection},
        FailedLoadCase{"timeout", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, FailedLoad::LostConnection},
        FailedLoadCase{"invalid_server_response", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE,
                       FailedLoad::Other},
        FailedLoadCase{"aborted_as_a_download_ends", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED,
                       FailedLoad::Other},
        FailedLoadCase{"reset", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, FailedLoad::LostConnection},
        FailedLoadCase{"disconnected", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, FailedLoad::LostConnection},
        FailedLoadCase{"cannot_connect", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, FailedLoad::LostConnection},
        FailedLoadCase{"host_not_resolved", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED,
                       FailedLoad::LostConnection},
        FailedLoadCase{"cancelled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, FailedLoad::Stopped},
        FailedLoadCase{"redirect_failed", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, FailedLoad::Other},
        FailedLoadCase{"unexpected", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, FailedLoad::Other},
        FailedLoadCase{"credentials_required", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED,
                       FailedLoad::Other},
        FailedLoadCase{"proxy_credentials_required", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED,
                       FailedLoad::Other}),
    FailedLoads::name);

TEST(RuntimeReports, OnlyALostConnectionOrARefusedCertificateAsksTheProgram) {
    EXPECT_EQ(failure_kind(FailedLoad::LostConnection), LoadFailureKind::Network);
    EXPECT_EQ(failure_kind(FailedLoad::CertificateError), LoadFailureKind::Tls);
    for (const auto left : {FailedLoad::ErrorPage, FailedLoad::Download, FailedLoad::Stopped, FailedLoad::Other})
        EXPECT_EQ(failure_kind(left), std::nullopt);
}

// The runtime reports a page that does not answer every few seconds: one question at
// a time, and none for a while after the user chose to wait.
TEST(HungPage, AsksOnceAndAgainOnlyAfterAnotherSpell) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_EQ(decide_hung_page(false, std::nullopt, now), HungPageStep::Ask);
    EXPECT_EQ(decide_hung_page(true, std::nullopt, now), HungPageStep::AlreadyAsked);
    EXPECT_EQ(decide_hung_page(true, now - 1s, now), HungPageStep::AlreadyAsked);
    EXPECT_EQ(decide_hung_page(false, now, now), HungPageStep::Waiting);
    EXPECT_EQ(decide_hung_page(false, now - ask_again_after + 1ms, now), HungPageStep::Waiting);
    EXPECT_EQ(decide_hung_page(false, now - ask_again_after, now), HungPageStep::Ask);
    EXPECT_EQ(decide_hung_page(false, now - 1min, now), HungPageStep::Ask);
}

TEST(RuntimeReports, PermissionKindsMapToTheProgramsAndTheRestIsOther) {
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE), PermissionKind::Microphone);
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_CAMERA), PermissionKind::Camera);
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION), PermissionKind::Geolocation);
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS), PermissionKind::Notifications);
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ), PermissionKind::ClipboardRead);
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES), PermissionKind::Other);
    EXPECT_EQ(permission_kind(COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT), PermissionKind::Other);
}

TEST(PageScripts, IdentityScriptsRunInTheTopFrameAlone) {
    const auto guarded = top_frame_only("window.x = 1;");
    EXPECT_EQ(guarded.rfind("if (window === window.top) {", 0), 0u) << guarded;
    EXPECT_NE(guarded.find("window.x = 1;"), std::string::npos);
}

// ----- opening downloaded files

struct OpeningCase {
    const char* name;
    const wchar_t* file;
    bool runs;
};

class OpeningFiles : public testing::TestWithParam<OpeningCase>, public Named<OpeningCase> {};

TEST_P(OpeningFiles, ShowsWhatWouldRunInItsFolder) { EXPECT_EQ(runs_when_opened(GetParam().file), GetParam().runs); }

INSTANTIATE_TEST_SUITE_P(Table, OpeningFiles,
                         testing::Values(OpeningCase{"program", L"C:\\d\\setup.exe", true},
                                         OpeningCase{"capitals", L"C:\\d\\SETUP.EXE", true},
                                         OpeningCase{"script", L"C:\\d\\a.ps1", true},
                                         OpeningCase{"shortcut", L"C:\\d\\a.lnk", true},
                                         OpeningCase{"installer", L"C:\\d\\a.msi", true},
                                         OpeningCase{"double_extension", L"C:\\d\\nota.pdf.exe", true},
                                         OpeningCase{"document", L"C:\\d\\nota.pdf", false},
                                         OpeningCase{"picture", L"C:\\d\\foto.png", false},
                                         OpeningCase{"no_extension", L"C:\\d\\LEIAME", false}),
                         OpeningFiles::name);

// ----- the program's own fetch refuses before it connects

struct RefusedFetch {
    const char* name;
    const char* url;
};

class RefusingFetches : public testing::TestWithParam<RefusedFetch>, public Named<RefusedFetch> {};

TEST_P(RefusingFetches, AreNoHttpsOfAServerAndQuoteNothing) {
    const auto fetched = fetch_over_winhttp(HttpsRequest{GetParam().url});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().description, "not an https address of a server");
}

INSTANTIATE_TEST_SUITE_P(Table, RefusingFetches,
                         testing::Values(RefusedFetch{"plain_http", "http://www.quillora.com.br/desktop/versao.json"},
                                         RefusedFetch{"user_info", "https://eu:segredo@www.quillora.com.br/"},
                                         RefusedFetch{"file", "file:///C:/windows/win.ini"},
                                         RefusedFetch{"not_utf8", "https://www.quillora.com.br/\xff"},
                                         RefusedFetch{"no_address", ""}),
                         RefusingFetches::name);

// ----- what is kept for support

struct PrivateParts {
    std::string name;
    std::string written;
    std::string kept;
};

class AddressesInTheLog : public testing::TestWithParam<PrivateParts>, public Named<PrivateParts> {};

TEST_P(AddressesInTheLog, LoseTheirQueryFragmentAndPassword) {
    EXPECT_EQ(without_private_address_parts(GetParam().written), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AddressesInTheLog,
    testing::Values(
        PrivateParts{"query_and_fragment", "https://www.quillora.com.br/painel?token=abc#conta",
                     "https://www.quillora.com.br/painel"},
        PrivateParts{"fragment_alone", "quillora://inicio/#/verificar", "quillora://inicio/"},
        PrivateParts{"in_a_sentence", "window principal cannot load https://h.example/p?q=1 now",
                     "window principal cannot load https://h.example/p now"},
        PrivateParts{"two_addresses", "http://a.example/?x=1 then https://b.example/y#z",
                     "http://a.example/ then https://b.example/y"},
        PrivateParts{"user_and_password", "https://ana:segredo@h.example:8443/p?k=v", "https://h.example:8443/p"},
        PrivateParts{"at_sign_in_the_path_stays", "https://h.example/@ana/perfil", "https://h.example/@ana/perfil"},
        PrivateParts{"query_without_path", "https://h.example?senha=1", "https://h.example"},
        PrivateParts{"upper_case_scheme", "HTTPS://H.EXAMPLE/P?X=1", "HTTPS://H.EXAMPLE/P"},
        PrivateParts{"quoted", "the address 'https://h.example/p?a=b' was refused",
                     "the address 'https://h.example/p' was refused"},
        PrivateParts{"not_hierarchical", "data:text/html,oi?x=1", "data:text/html,oi"},
        PrivateParts{"a_path_is_no_address", "C:\\Users\\ana\\a?b.txt", "C:\\Users\\ana\\a?b.txt"},
        PrivateParts{"no_address", "the window state was not saved: Acesso negado. (0x80070005)",
                     "the window state was not saved: Acesso negado. (0x80070005)"},
        PrivateParts{"only_a_scheme", "https:", "https:"}),
    AddressesInTheLog::name);

TEST(SupportLog, TimesAreIsoInUtcToTheMillisecond) {
    SYSTEMTIME time{};
    time.wYear = 2027;
    time.wMonth = 1;
    time.wDay = 3;
    time.wHour = 15;
    time.wMinute = 4;
    time.wSecond = 2;
    time.wMilliseconds = 7;
    EXPECT_EQ(log_time(time), "2027-01-03T15:04:02.007Z");
}

class SupportFolder : public testing::Test {
protected:
    void SetUp() override {
        static int made = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillora-support-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static std::vector<std::string> lines_of(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path folder_;
};

std::string numbered_line(int number) {
    std::string line = "line " + std::to_string(number) + " ";
    line.resize(999, 'x');
    return line;
}

TEST_F(SupportFolder, TheLogIsRenamedAtItsLimitAndOneOlderFileIsKept) {
    LogFile log(folder_ / L"quillora.log");
    ASSERT_EQ(LogFile::default_limit, 1024u * 1024u);
    // 1000 bytes a line: 1048 fit in a mebibyte, the 1049th begins a new file.
    const int per_file = static_cast<int>(LogFile::default_limit / 1000);
    for (int n = 0; n < per_file; ++n) ASSERT_TRUE(log.append(numbered_line(n)));
    EXPECT_FALSE(std::filesystem::exists(log.older_file()));
    EXPECT_EQ(std::filesystem::file_size(log.file()), 1000u * per_file);

    for (int n = per_file; n < 2 * per_file + 10; ++n) ASSERT_TRUE(log.append(numbered_line(n)));
    // Renamed twice: the older file is the second mebibyte's, the first is gone.
    const auto older = lines_of(log.older_file());
    const auto current = lines_of(log.file());
    ASSERT_EQ(older.size(), static_cast<std::size_t>(per_file));
    EXPECT_EQ(older.front(), numbered_line(per_file));
    EXPECT_EQ(older.back(), numbered_line(2 * per_file - 1));
    ASSERT_EQ(current.size(), 10u);
    EXPECT_EQ(current.back(), numbered_line(2 * per_file + 9));
    EXPECT_LE(std::filesystem::file_size(log.older_file()), LogFile::default_limit);
    std::set<std::wstring> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) files.insert(entry.path().filename());
    EXPECT_EQ(files, (std::set<std::wstring>{L"quillora.log", L"quillora.log.1"}));
}

TEST_F(SupportFolder, OneEventNeverFillsTheLog) {
    LogFile log(folder_ / L"quillora.log");
    ASSERT_TRUE(log.append(std::string(3 * LogFile::line_limit, 'a')));
    EXPECT_EQ(std::filesystem::file_size(log.file()), LogFile::line_limit + 1);
}

TEST_F(SupportFolder, LinesFromManyThreadsStayWhole) {
    LogFile log(folder_ / L"quillora.log");
    constexpr int threads = 8;
    constexpr int per_thread = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&log, t] {
            for (int n = 0; n < per_thread; ++n)
                (void)log.append("thread " + std::to_string(t) + " line " + std::to_string(n) + std::string(200, '.'));
        });
    for (auto& writer : writers) writer.join();
    std::set<std::string> seen;
    for (const auto& line : lines_of(log.file())) {
        EXPECT_TRUE(line.ends_with(std::string(200, '.')) && line.starts_with("thread ")) << line.substr(0, 60);
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * per_thread));
}

TEST_F(SupportFolder, AFailureLineHasItsTimeAndNoPrivateAddressParts) {
    open_support_log(folder_ / L"quillora.log");
    log_failure("window principal cannot load https://h.example/conta?token=segredo#x", "E_ABORT");
    const auto lines = lines_of(folder_ / L"quillora.log");
    ASSERT_EQ(lines.size(), 1u);
    // 2027-01-03T15:04:02.007Z and a space
    ASSERT_GT(lines[0].size(), 25u);
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0][10], 'T');
    EXPECT_EQ(lines[0].substr(23, 2), "Z ");
    EXPECT_EQ(lines[0].substr(25), "window principal cannot load https://h.example/conta: E_ABORT");
}

TEST(CrashDumps, NamesSortByTimeAndCarryTheProcess) {
    SYSTEMTIME time{};
    time.wYear = 2027;
    time.wMonth = 1;
    time.wDay = 3;
    time.wHour = 5;
    time.wMinute = 4;
    time.wSecond = 2;
    time.wMilliseconds = 30;
    EXPECT_EQ(dump_file_name(time, 4242), L"quillora-20270103T050402.030Z-4242.dmp");
}

TEST_F(SupportFolder, TheFiveNewestDumpsAreKept) {
    const auto now = std::filesystem::file_time_type::clock::now();
    // Written in an order other than their names', which the times decide.
    const int ages_in_minutes[] = {30, 5, 60, 1, 20, 45, 10};
    for (int age : ages_in_minutes) {
        const auto dump = folder_ / (L"quillora-" + std::to_wstring(1000 - age) + L".dmp");
        std::ofstream(dump) << "MDMP";
        std::filesystem::last_write_time(dump, now - std::chrono::minutes(age));
    }
    std::ofstream(folder_ / L"quillora.log") << "kept";
    keep_newest_dumps(folder_, dumps_kept);
    std::set<std::wstring> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::wstring>{L"quillora-999.dmp", L"quillora-995.dmp", L"quillora-990.dmp",
                                            L"quillora-980.dmp", L"quillora-970.dmp", L"quillora.log"}));
}

// ----- the taskbar's progress over the running downloads

struct TaskbarCase {
    const char* name;
    std::vector<RunningDownload> running;  // only received and expected matter
    bool failed;
    TaskbarProgress shown;
};

class TaskbarProgressTable : public testing::TestWithParam<TaskbarCase>, public Named<TaskbarCase> {};

TEST_P(TaskbarProgressTable, ComesFromEveryRunningDownload) {
    EXPECT_EQ(taskbar_progress(GetParam().running, GetParam().failed), GetParam().shown);
}

RunningDownload of(std::uint64_t received, std::uint64_t expected) {
    RunningDownload download;
    download.received = received;
    download.expected = expected;
    return download;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskbarProgressTable,
    testing::Values(
        TaskbarCase{"none_running", {}, false, {TaskbarState::None, 0, 0}},
        TaskbarCase{"one_under_way", {of(250, 1000)}, false, {TaskbarState::Normal, 250, 1000}},
        TaskbarCase{"two_together", {of(500, 1000), of(0, 3000)}, false, {TaskbarState::Normal, 500, 4000}},
        TaskbarCase{"a_size_unknown", {of(500, 1000), of(20, 0)}, false, {TaskbarState::Indeterminate, 0, 0}},
        TaskbarCase{"more_than_announced", {of(1500, 1000), of(0, 1000)}, false, {TaskbarState::Normal, 1000, 2000}},
        TaskbarCase{"failed_none_running", {}, true, {TaskbarState::Error, 1, 1}},
        TaskbarCase{"failed_others_running", {of(300, 1000)}, true, {TaskbarState::Error, 300, 1000}},
        TaskbarCase{"failed_others_of_unknown_size", {of(300, 0)}, true, {TaskbarState::Error, 1, 1}}),
    TaskbarProgressTable::name);

// ----- the runtime's data moved aside, never deleted

TEST(WebDataReset, TheFolderIsRenamedWithTheDateBesideItself) {
    SYSTEMTIME when{};
    when.wYear = 2027;
    when.wMonth = 1;
    when.wDay = 3;
    when.wHour = 15;
    when.wMinute = 30;
    EXPECT_EQ(aside_name(L"WebView2", when), L"WebView2-2027-01-03-1530");

    const auto root =
        std::filesystem::temp_directory_path() / ("quillora-reset-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(root);
    const auto folder = root / L"WebView2";
    for (int round = 1; round <= 3; ++round) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / L"Local State") << "round " << round;
        const auto moved = move_aside(folder, when);
        ASSERT_TRUE(moved) << moved.error().description;
        EXPECT_FALSE(std::filesystem::exists(folder));
        const std::wstring expected =
            round == 1 ? L"WebView2-2027-01-03-1530" : L"WebView2-2027-01-03-1530 (" + std::to_wstring(round) + L")";
        EXPECT_EQ(moved.value().filename().native(), expected);
        std::ifstream kept(moved.value() / L"Local State");
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "round " + std::to_string(round));  // an earlier reset's folder is never replaced
    }
    EXPECT_FALSE(move_aside(folder, when));  // nothing there to move
    std::filesystem::remove_all(root);
}

}  // namespace
