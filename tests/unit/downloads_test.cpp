#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

#include "download_name.hpp"
#include "download_opening.hpp"
#include "downloads.hpp"

namespace fs = std::filesystem;
using namespace quillora;

namespace {

// ---- the name a download keeps -------------------------------------------

struct NameRow {
    const char* title;
    std::string proposed;
    std::string expected;
};

class DownloadFileName : public testing::TestWithParam<NameRow> {};

TEST_P(DownloadFileName, FollowsTheNameRules) {
    EXPECT_EQ(download_file_name(fs::path(GetParam().proposed)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadFileName,
    testing::Values(
        NameRow{"PlainName", "/home/u/Downloads/relatorio.pdf", "relatorio.pdf"},
        NameRow{"BareName", "relatorio.pdf", "relatorio.pdf"},
        NameRow{"NonAsciiName", "/d/ação e preço.pdf", "ação e preço.pdf"},
        NameRow{"SpacesAroundKept", "/d/  relatorio.pdf  ", "  relatorio.pdf  "},
        NameRow{"EndsInDot", "/d/relatorio.", "relatorio."}, NameRow{"DotFile", "/d/.config", ".config"},
        NameRow{"ThreeDotsIsAName", "/d/...", "..."}, NameRow{"ZeroWidthSpaceIsNotWhiteSpace", "/d/\u200B", "\u200B"},
        NameRow{"NoName", "/home/u/Downloads/", "arquivo"}, NameRow{"EmptyPath", "", "arquivo"},
        NameRow{"RootOnly", "/", "arquivo"}, NameRow{"OnlySpaces", "/d/   ", "arquivo"},
        NameRow{"OnlyUnicodeWhiteSpace", "/d/\u00A0\u3000\t\u2028\u205F", "arquivo"},
        NameRow{"InvalidByte", "/d/rel\xFF.pdf", "arquivo"}, NameRow{"TruncatedSequence", "/d/rel\xC3", "arquivo"},
        NameRow{"OverlongSlash", "/d/\xC0\xAF", "arquivo"}, NameRow{"Surrogate", "/d/\xED\xA0\x80.txt", "arquivo"},
        NameRow{"BeyondUnicode", "/d/\xF4\x90\x80\x80", "arquivo"},
        // Names that could point anywhere but a file in the folder.
        NameRow{"Dot", "/d/.", "arquivo"}, NameRow{"DotDot", "/d/..", "arquivo"},
        NameRow{"DotDotAlone", "..", "arquivo"}, NameRow{"NulInside", std::string("/d/a\0b.txt", 10), "arquivo"},
        NameRow{"ClimbingPathKeepsOnlyTheLastComponent", "/d/../../etc/passwd", "passwd"}),
    [](const auto& row) { return std::string(row.param.title); });

// ---- stem and extension --------------------------------------------------

TEST(SplitFileName, TakesTheExtensionFromTheLastDotUnlessItComesFirst) {
    struct Row {
        std::string_view name, stem, extension;
    };
    const Row rows[] = {
        {"relatorio.pdf", "relatorio", ".pdf"},
        {"relatorio.tar.gz", "relatorio.tar", ".gz"},
        {".config", ".config", ""},
        {"arquivo", "arquivo", ""},
        {"relatorio.", "relatorio", "."},
        {"..", ".", "."},
        {"a.b c", "a", ".b c"},
    };
    for (const auto& row : rows) {
        const auto parts = split_file_name(row.name);
        EXPECT_EQ(parts.stem, row.stem) << row.name;
        EXPECT_EQ(parts.extension, row.extension) << row.name;
    }
}

// ---- the first free name, over a set of taken paths ----------------------

struct DestinationRow {
    const char* title;
    std::string folder;
    std::string name;
    std::set<std::string> taken;
    std::string expected;
    DestinationKind kind = DestinationKind::FreeName;
};

std::set<std::string> plain_and_numbered(const std::string& folder, std::string_view name, int last) {
    std::set<std::string> taken{(fs::path(folder) / std::string(name)).string()};
    for (int n = 2; n <= last; ++n) taken.insert((fs::path(folder) / numbered_file_name(name, n)).string());
    return taken;
}

class ChooseDownloadDestination : public testing::TestWithParam<DestinationRow> {};

TEST_P(ChooseDownloadDestination, PicksTheFirstFreeCandidate) {
    const auto& row = GetParam();
    const auto probe = [&](const fs::path& path) {
        return row.taken.contains(path.string()) ? PathState::Taken : PathState::Free;
    };
    const DownloadDestination expected{fs::path(row.expected), row.kind};
    EXPECT_EQ(choose_download_destination(row.folder, row.name, probe), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseDownloadDestination,
    testing::Values(
        DestinationRow{"FreePlainName", "/d", "relatorio.pdf", {}, "/d/relatorio.pdf"},
        DestinationRow{"SecondCopy", "/d", "relatorio.pdf", {"/d/relatorio.pdf"}, "/d/relatorio (2).pdf"},
        DestinationRow{
            "ThirdCopy", "/d", "relatorio.pdf", {"/d/relatorio.pdf", "/d/relatorio (2).pdf"}, "/d/relatorio (3).pdf"},
        DestinationRow{"GapIsFilledFirst",
                       "/d",
                       "relatorio.pdf",
                       {"/d/relatorio.pdf", "/d/relatorio (3).pdf"},
                       "/d/relatorio (2).pdf"},
        DestinationRow{"NoExtension", "/d", "arquivo", {"/d/arquivo"}, "/d/arquivo (2)"},
        DestinationRow{"DotFile", "/d", ".config", {"/d/.config"}, "/d/.config (2)"},
        DestinationRow{"TwoExtensions", "/d", "dados.tar.gz", {"/d/dados.tar.gz"}, "/d/dados.tar (2).gz"},
        DestinationRow{"EndsInDot", "/d", "relatorio.", {"/d/relatorio."}, "/d/relatorio (2)."},
        DestinationRow{"SpacesAround", "/d", " nota.txt ", {"/d/ nota.txt "}, "/d/ nota (2).txt "},
        DestinationRow{"OnlyTheLastNumberFree", "/d", "a.txt", plain_and_numbered("/d", "a.txt", 998),
                       "/d/a (999).txt"},
        DestinationRow{"AllNumbersTaken", "/d", "a.txt", plain_and_numbered("/d", "a.txt", 999), "/d/a.txt",
                       DestinationKind::AllTaken},
        DestinationRow{"NoFolderLeavesTheNameAlone", "", "relatorio.pdf", {}, "relatorio.pdf"},
        DestinationRow{"NoFolderNumbered", "", "relatorio.pdf", {"relatorio.pdf"}, "relatorio (2).pdf"}),
    [](const auto& row) { return std::string(row.param.title); });

TEST(ChooseDownloadDestination, StopsAskingAtTheFirstFreeName) {
    int asked = 0;
    const auto probe = [&](const fs::path&) { return ++asked < 3 ? PathState::Taken : PathState::Free; };
    EXPECT_EQ(choose_download_destination("/d", "x.bin", probe).path, fs::path("/d/x (3).bin"));
    EXPECT_EQ(asked, 3);
}

TEST(DownloadFolder, FallsBackToTheProposedFolderThenToNone) {
    EXPECT_EQ(download_folder(fs::path("/home/u/Baixados"), "/tmp/x.pdf"), fs::path("/home/u/Baixados"));
    EXPECT_EQ(download_folder(shell::Error{"unset"}, "/tmp/x.pdf"), fs::path("/tmp"));
    EXPECT_EQ(download_folder(shell::Error{"unset"}, "x.pdf"), fs::path());
}

// ---- what is shown once a download has landed ----------------------------

struct OpenRow {
    const char* title;
    std::optional<std::string_view> type;
    OpenAfterDownload expected;
};

class WhatToOpen : public testing::TestWithParam<OpenRow> {};

TEST_P(WhatToOpen, ShowsCodeInItsFolder) { EXPECT_EQ(what_to_open(GetParam().type), GetParam().expected); }

constexpr auto file = OpenAfterDownload::File;
constexpr auto folder = OpenAfterDownload::Folder;

INSTANTIATE_TEST_SUITE_P(Rows, WhatToOpen,
                         testing::Values(OpenRow{"Pdf", "application/pdf", file}, OpenRow{"Text", "text/plain", file},
                                         OpenRow{"Image", "image/png", file},
                                         OpenRow{"Spreadsheet", "application/vnd.oasis.opendocument.spreadsheet", file},
                                         OpenRow{"Zip", "application/zip", file},
                                         OpenRow{"UnknownBytes", "application/octet-stream", file},
                                         OpenRow{"Html", "text/html", file},
                                         OpenRow{"NotDetected", std::nullopt, folder},
                                         OpenRow{"Executable", "application/x-executable", folder},
                                         OpenRow{"PieExecutable", "application/x-pie-executable", folder},
                                         OpenRow{"SharedObject", "application/x-sharedlib", folder},
                                         OpenRow{"ShellScript", "application/x-shellscript", folder},
                                         OpenRow{"PythonScript", "text/x-python3", folder},
                                         OpenRow{"PerlScript", "application/x-perl", folder},
                                         OpenRow{"DesktopEntry", "application/x-desktop", folder},
                                         OpenRow{"AppImage", "application/vnd.appimage", folder},
                                         OpenRow{"OldAppImage", "application/x-iso9660-appimage", folder},
                                         OpenRow{"JavaArchive", "application/x-java-archive", folder},
                                         OpenRow{"WindowsExecutable", "application/x-ms-dos-executable", folder},
                                         OpenRow{"WindowsExecutableAlias", "application/x-msdownload", folder},
                                         OpenRow{"WindowsInstaller", "application/x-msi", folder},
                                         OpenRow{"UpperCaseType", "Application/X-Executable", folder},
                                         OpenRow{"PrefixOfARunnableTypeIsNot", "application/x-exec", file},
                                         OpenRow{"RunnableTypeWithSuffixIsNot", "application/x-executablex", file}),
                         [](const auto& row) { return std::string(row.param.title); });

// ---- the hook, over a real folder ----------------------------------------

class RecordingOpener final : public shell::Opener {
public:
    shell::Result<void> open_url(const std::string& url) override {
        urls.push_back(url);
        return {};
    }
    shell::Result<void> open_path(const fs::path& path) override {
        paths.push_back(path);
        return {};
    }
    std::optional<std::string> content_type(const fs::path&) override { return type; }
    std::optional<std::string> type = "application/pdf";
    std::vector<std::string> urls;
    std::vector<fs::path> paths;
};

class RecordingDialogs final : public shell::Dialogs {
public:
    void show(shell::MessageDialog dialog, std::function<void(shell::DialogAnswer)>) override {
        shown.push_back(std::move(dialog));
    }
    std::vector<shell::MessageDialog> shown;
};

class FixedPaths final : public shell::Paths {
public:
    std::optional<fs::path> web_data_folder() override { return std::nullopt; }
    shell::Result<fs::path> downloads_folder() override {
        if (folder) return *folder;
        return shell::Error{"no Downloads folder"};
    }
    std::optional<fs::path> folder;
};

// The shell's facilities as recorders; the file system is the real one.
class FakeBackend final : public shell::detail::BackendWithFacilities<RecordingOpener, RecordingDialogs, FixedPaths> {
public:
    bool queue(std::function<void()> task) override {
        queued.push_back(std::move(task));
        return true;
    }
    std::unique_ptr<shell::Window> find_window(std::string_view) override { return nullptr; }
    shell::Result<void> build_window(shell::WindowSpec) override { return shell::Error{"no windows here"}; }
    // The program's only fetch is the update check's, which these never start.
    shell::Result<std::string> fetch_https(const shell::HttpsRequest&) override { std::abort(); }

    void run_queued() {
        auto tasks = std::move(queued);
        for (auto& task : tasks) task();
    }

    std::vector<std::function<void()>> queued;
    using BackendWithFacilities::dialogs_;
    using BackendWithFacilities::opener_;
    using BackendWithFacilities::paths_;
};

class DownloadHook : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillora-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        downloads = root / "Baixados";
        fs::create_directory(downloads);
        backend->paths_.folder = downloads;
    }
    void TearDown() override {
        backend->queued.clear();  // a queued task holds the handle, and so the backend
        fs::remove_all(root);
    }

    std::optional<shell::DownloadPlacement> place(const fs::path& proposed) {
        return hooks.requested(shell::DownloadRequest{proposed});
    }
    shell::DownloadPlacement request(const fs::path& proposed) {
        const auto placement = place(proposed);
        EXPECT_TRUE(placement.has_value());
        return placement.value_or(shell::DownloadPlacement{});
    }
    void finish(std::optional<fs::path> written, bool success) {
        hooks.finished(shell::DownloadOutcome{std::move(written), success});
        backend->run_queued();
    }
    static void write(const fs::path& path, std::string_view content) { std::ofstream(path) << content; }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path root, downloads;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    shell::DownloadHooks hooks = make_download_hooks(shell::AppHandle(backend));
};

TEST_F(DownloadHook, PutsTheFileInTheDownloadsFolderAndHoldsItsName) {
    const auto answer = request(root / "elsewhere" / "relatorio.pdf");
    EXPECT_EQ(answer.destination, downloads / "relatorio.pdf");
    EXPECT_EQ(answer.existing, shell::ExistingDestination::Replace);
    EXPECT_TRUE(fs::is_regular_file(answer.destination));
    EXPECT_EQ(fs::file_size(answer.destination), 0u);
}

TEST_F(DownloadHook, DownloadsStartedTogetherNeverShareAName) {
    std::set<fs::path> chosen;
    for (int i = 0; i < 5; ++i) {
        const auto answer = request(downloads / "relatorio.pdf");
        EXPECT_EQ(answer.existing, shell::ExistingDestination::Replace);
        chosen.insert(answer.destination);
    }
    EXPECT_EQ(chosen, (std::set<fs::path>{downloads / "relatorio.pdf", downloads / "relatorio (2).pdf",
                                          downloads / "relatorio (3).pdf", downloads / "relatorio (4).pdf",
                                          downloads / "relatorio (5).pdf"}));
}

TEST_F(DownloadHook, CountsFoldersAndLinksAsTaken) {
    write(downloads / "relatorio.pdf", "old");
    fs::create_directory(downloads / "relatorio (2).pdf");
    fs::create_symlink(root / "nowhere", downloads / "relatorio (3).pdf");
    const auto answer = request(downloads / "relatorio.pdf");
    EXPECT_EQ(answer.destination, downloads / "relatorio (4).pdf");
    EXPECT_EQ(read(downloads / "relatorio.pdf"), "old");
    EXPECT_FALSE(fs::exists(root / "nowhere"));
}

TEST_F(DownloadHook, WithEveryNameTakenStopsBeforeWritingAndKeepsTheUsersFile) {
    write(downloads / "a.txt", "mine");
    for (int n = 2; n <= 999; ++n) write(downloads / numbered_file_name("a.txt", n), "");
    EXPECT_FALSE(place(downloads / "a.txt").has_value());
    EXPECT_EQ(read(downloads / "a.txt"), "mine");
}

TEST_F(DownloadHook, AsksForTheDownloadsFolderAnewEachTime) {
    EXPECT_EQ(request(root / "r.pdf").destination.parent_path(), downloads);
    const auto moved = root / "Downloads2";
    fs::create_directory(moved);
    backend->paths_.folder = moved;
    EXPECT_EQ(request(root / "r.pdf").destination, moved / "r.pdf");
}

TEST_F(DownloadHook, WithoutADownloadsFolderUsesTheProposedOne) {
    backend->paths_.folder.reset();
    const auto answer = request(root / "r.pdf");
    EXPECT_EQ(answer.destination, root / "r.pdf");
    EXPECT_EQ(answer.existing, shell::ExistingDestination::Replace);
}

TEST_F(DownloadHook, HostileNameStaysInTheFolder) {
    const auto answer = request(downloads / "..");
    EXPECT_EQ(answer.destination, downloads / "arquivo");
    EXPECT_TRUE(fs::is_regular_file(downloads / "arquivo"));
}

// A failed metadata read counts as free; the name cannot be held either, and
// the engine's own failure to write brings the warning.
TEST_F(DownloadHook, UnreadableCandidateIsChosenButNotHeld) {
    const std::string too_long(300, 'x');
    const auto answer = request(downloads / too_long);
    EXPECT_EQ(answer.destination, downloads / too_long);
    EXPECT_EQ(answer.existing, shell::ExistingDestination::Keep);

    fs::remove(downloads);
    const auto missing = request(downloads / "r.pdf");
    EXPECT_EQ(missing.destination, downloads / "r.pdf");
    EXPECT_EQ(missing.existing, shell::ExistingDestination::Keep);
    EXPECT_FALSE(fs::exists(downloads));
}

TEST_F(DownloadHook, FailureShowsOneWarningAndOpensNothing) {
    finish(downloads / "r.pdf", false);
    ASSERT_EQ(backend->dialogs_.shown.size(), 1u);
    const auto& dialog = backend->dialogs_.shown.front();
    EXPECT_EQ(dialog.title, "Quillora");
    EXPECT_EQ(dialog.message, "Não foi possível salvar o arquivo. Tente de novo.");
    EXPECT_EQ(dialog.kind, shell::DialogKind::Warning);
    EXPECT_TRUE(dialog.accept_label.empty());
    EXPECT_TRUE(dialog.decline_label.empty());
    EXPECT_TRUE(backend->opener_.paths.empty());
}

TEST_F(DownloadHook, FailureIsQueuedNotShownInsideTheHook) {
    hooks.finished(shell::DownloadOutcome{std::nullopt, false});
    EXPECT_TRUE(backend->dialogs_.shown.empty());
    EXPECT_EQ(backend->queued.size(), 1u);
}

TEST_F(DownloadHook, SuccessOpensTheFileOrForCodeItsFolder) {
    struct Row {
        const char* title;
        std::optional<std::string> type;
        fs::path expected;
    };
    const fs::path saved = "/home/u/Baixados/r.bin";
    const Row rows[] = {
        {"document", "application/pdf", saved},
        {"executable", "application/x-executable", "/home/u/Baixados"},
        {"launcher", "application/x-desktop", "/home/u/Baixados"},
        {"undetected", std::nullopt, "/home/u/Baixados"},
    };
    for (const auto& row : rows) {
        backend->opener_.paths.clear();
        backend->opener_.type = row.type;
        finish(saved, true);
        EXPECT_EQ(backend->opener_.paths, std::vector<fs::path>{row.expected}) << row.title;
    }
    EXPECT_TRUE(backend->dialogs_.shown.empty());
}

TEST_F(DownloadHook, SuccessWithoutAPathDoesNothing) {
    finish(std::nullopt, true);
    EXPECT_TRUE(backend->opener_.paths.empty());
    EXPECT_TRUE(backend->dialogs_.shown.empty());
}

}  // namespace

namespace {

// ---- what the box over running downloads says ----------------------------

struct ActivityTextRow {
    const char* title;
    shell::DownloadActivity activity;
    std::string expected;
};

class DownloadActivityText : public testing::TestWithParam<ActivityTextRow> {};

TEST_P(DownloadActivityText, NamesTheFileOrTheCountAndThePercentage) {
    EXPECT_EQ(download_activity_text(GetParam().activity), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadActivityText,
    testing::Values(ActivityTextRow{"OneWithItsPercentage", {1, "relatorio.pdf", 0.45}, "Baixando relatorio.pdf… 45 %"},
                    ActivityTextRow{"RoundedDown", {1, "relatorio.pdf", 0.999}, "Baixando relatorio.pdf… 99 %"},
                    ActivityTextRow{"AllIn", {1, "relatorio.pdf", 1.0}, "Baixando relatorio.pdf… 100 %"},
                    ActivityTextRow{"JustBegun", {1, "relatorio.pdf", 0.0}, "Baixando relatorio.pdf… 0 %"},
                    ActivityTextRow{"UnknownSize", {1, "relatorio.pdf", std::nullopt}, "Baixando relatorio.pdf…"},
                    ActivityTextRow{"NotYetNamed", {1, "", 0.5}, "Baixando arquivo… 50 %"},
                    ActivityTextRow{"Several", {3, "", 0.25}, "Baixando 3 arquivos… 25 %"},
                    ActivityTextRow{"SeveralOfUnknownSize", {2, "", std::nullopt}, "Baixando 2 arquivos…"},
                    ActivityTextRow{"OutOfRangeIsHeldIn", {1, "a.zip", 1.5}, "Baixando a.zip… 100 %"},
                    ActivityTextRow{"BelowZeroIsHeldIn", {1, "a.zip", -0.5}, "Baixando a.zip… 0 %"}),
    [](const auto& row) { return std::string(row.param.title); });

}  // namespace
