// The Win32 shell's own logic, run under wine: what crosses from the runtime and
// from a second start, and what the shell refuses of it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "com_handler.hpp"
#include "environment_options.hpp"
#include "facilities.hpp"
#include "https_fetch.hpp"
#include "load_reports.hpp"
#include "permission_requests.hpp"
#include "text_encoding.hpp"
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

TEST(RuntimeReports, CertificateErrorsAreTlsAndAStopIsCancelled) {
    EXPECT_EQ(failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED), LoadFailureKind::Tls);
    EXPECT_EQ(failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID), LoadFailureKind::Tls);
    EXPECT_EQ(failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED), LoadFailureKind::Cancelled);
    EXPECT_EQ(failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED), LoadFailureKind::Network);
    EXPECT_EQ(failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET), LoadFailureKind::Network);
    EXPECT_EQ(failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT), LoadFailureKind::Network);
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

TEST_P(OpeningFiles, ShowsWhatWouldRunInItsFolder) {
    EXPECT_EQ(runs_when_opened(GetParam().file), GetParam().runs);
}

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

}  // namespace
