#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "quillora/shell/atomic_file.hpp"
#include "quillora/shell/path_text.hpp"

using namespace quillora::shell;
namespace fs = std::filesystem;

namespace {

// A folder of the test's own, its name not ASCII, as a user's folder may be.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / path_from_utf8("quillora-João-" + std::to_string(std::random_device{}()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

    fs::path folder_;
};

using AtomicWrite = Folder;

TEST_F(AtomicWrite, ReplacesTheWholeTextAndLeavesNothingBeside) {
    const auto file = folder_ / "made here" / path_from_utf8("situação.json");
    ASSERT_TRUE(write_file_atomically(file, std::string(100'000, 'a')));
    ASSERT_TRUE(write_file_atomically(file, "{\"principal\":{}}"));
    EXPECT_EQ(read(file), "{\"principal\":{}}");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
    ASSERT_TRUE(write_file_atomically(file, ""));
    EXPECT_EQ(read(file), "");
}

TEST_F(AtomicWrite, AFailedWriteSaysWhichFileAndLeavesNoTemporary) {
    const auto blocked = folder_ / "a folder";
    fs::create_directories(blocked / "inside");
    const auto over_folder = write_file_atomically(blocked, "text");
    ASSERT_FALSE(over_folder);
    EXPECT_NE(over_folder.error().description.find("a folder"), std::string::npos) << over_folder.error().description;
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));

    std::ofstream(folder_ / "a file") << "kept";
    const auto under_file = write_file_atomically(folder_ / "a file" / "x.json", "text");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(read(folder_ / "a file"), "kept");
    EXPECT_EQ(entries(), 2u);
}

using NewFiles = Folder;

TEST_F(NewFiles, AreMadeOnceAndNeverOverWhatIsThere) {
    const auto file = folder_ / path_from_utf8("relatório.pdf");
    EXPECT_EQ(create_new_file(file), NewFile::Made);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    std::ofstream(file) << "the user's";
    EXPECT_EQ(create_new_file(file), NewFile::AlreadyThere);
    EXPECT_EQ(read(file), "the user's");
    fs::create_directory(folder_ / "pasta");
    EXPECT_EQ(create_new_file(folder_ / "pasta"), NewFile::AlreadyThere);
    EXPECT_EQ(create_new_file(folder_ / "missing" / "x"), NewFile::Failed);
}

TEST(PathText, NamesGoBetweenUtf8AndPathsUnchanged) {
    for (const std::string name : {"relatorio.pdf", "situação (2).pdf", "日本語.txt", "😀.png", " spaced "}) {
        const auto path = path_from_utf8(name);
        EXPECT_EQ(utf8_from_path(path), name);
        EXPECT_EQ(utf8_from_path(path.filename()), name);
    }
}

using Leftovers = Folder;

TEST_F(Leftovers, OfUnfinishedWritesAreRemovedAndNothingElse) {
    const auto file = folder_ / ".window-state.json";
    const auto make = [](const fs::path& path) {
        std::ofstream(path) << "{\"principal\":";
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    };
    struct Entry {
        const char* name;
        bool removed;
    };
    const Entry entries[] = {
        {".window-state.json.a1B2c3", true},   {".window-state.json.ZZZZZZ", true},
        {".window-state.json", false},         {".window-state.json.a1B2c", false},
        {".window-state.json.a1B2c3d", false}, {".window-state.json.a1B-c3", false},
        {".window-state.jsonXa1B2c3", false},  {"other.json.a1B2c3", false},
        {".window-state.json.Folder", false},
    };
    for (const auto& entry : entries) make(folder_ / entry.name);
    fs::remove(folder_ / ".window-state.json.Folder");
    fs::create_directory(folder_ / ".window-state.json.Folder");
    std::size_t removed = 2;
#ifndef _WIN32
    // Readable by others, or a link: not one of ours.
    make(folder_ / ".window-state.json.Shared");
    fs::permissions(folder_ / ".window-state.json.Shared", fs::perms::owner_all | fs::perms::group_read);
    const auto outside = folder_.parent_path() / (folder_.filename().string() + "-outside");
    make(outside);
    fs::create_symlink(outside, folder_ / ".window-state.json.Linked");
    // And one made the way the writer makes them.
    std::string made = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(made.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    ++removed;
#endif

    EXPECT_EQ(remove_unfinished_writes(file), removed);
    for (const auto& entry : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder_ / entry.name)), !entry.removed) << entry.name;
#ifndef _WIN32
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(folder_ / ".window-state.json.Shared"));
    EXPECT_TRUE(fs::exists(outside));
    fs::remove(outside);
#endif
    EXPECT_EQ(remove_unfinished_writes(folder_ / "missing" / ".window-state.json"), 0u);
}

}  // namespace
