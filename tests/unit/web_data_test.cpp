#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quillora/shell/atomic_file.hpp"
#include "web_data_checks.hpp"

using namespace quillora::shell;
using namespace quillora::shell::gtk;
namespace fs = std::filesystem;

namespace {

class WebDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillora-web-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static void write(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned mode_of(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_mode & 07777;
    }
    fs::path root;
};

}  // namespace

TEST_F(WebDataFolder, IsMadeTheUsersAloneWithItsParents) {
    const auto folder = root / "share" / "br.com.quillora.desktop";
    ASSERT_TRUE(prepare_private_folder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(WebDataFolder, AnOpenFolderIsMadePrivateAndKeepsWhatItHolds) {
    const auto folder = root / "data";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    write(folder / "cookies.sqlite", "");
    ASSERT_TRUE(prepare_private_folder(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_TRUE(fs::exists(folder / "cookies.sqlite"));
}

TEST_F(WebDataFolder, AFileInItsPlaceOrInItsParentsPlaceIsRefused) {
    write(root / "data", "not a folder");
    const auto in_place = prepare_private_folder(root / "data");
    ASSERT_FALSE(in_place);
    EXPECT_NE(in_place.error().description.find("not a folder"), std::string::npos);
    EXPECT_FALSE(prepare_private_folder(root / "data" / "br.com.quillora.desktop"));
    EXPECT_EQ(read(root / "data"), "not a folder");
}

TEST_F(WebDataFolder, DatabaseCheckTellsDamageFromAbsenceAndSoundFiles) {
    EXPECT_EQ(check_database(root / "none.sqlite"), DatabaseCheck::sound);
    write(root / "empty.sqlite", "");  // what SQLite makes of a new database
    EXPECT_EQ(check_database(root / "empty.sqlite"), DatabaseCheck::sound);
    write(root / "garbage.sqlite", std::string(4096, 'x'));
    EXPECT_EQ(check_database(root / "garbage.sqlite"), DatabaseCheck::damaged);
    // A database's header over nothing: its first page cannot be read.
    write(root / "truncated.sqlite",
          std::string("SQLite format 3\0\x10\0\x01\x01\0\x40\x20\x20", 24) + std::string(200, '\0'));
    EXPECT_EQ(check_database(root / "truncated.sqlite"), DatabaseCheck::damaged);
    fs::create_directory(root / "folder.sqlite");
    EXPECT_NE(check_database(root / "folder.sqlite"), DatabaseCheck::sound);
    EXPECT_FALSE(fs::exists(root / "none.sqlite"));  // the check never creates one
}

TEST_F(WebDataFolder, SetAsideMovesTheFileAndItsJournalOutOfTheWay) {
    write(root / "cookies.sqlite", "damaged");
    write(root / "cookies.sqlite-journal", "its journal");
    write(root / "cookies.sqlite.damaged", "an older one");
    ASSERT_TRUE(set_aside(root / "cookies.sqlite"));
    EXPECT_FALSE(fs::exists(root / "cookies.sqlite"));
    EXPECT_FALSE(fs::exists(root / "cookies.sqlite-journal"));
    EXPECT_EQ(read(root / "cookies.sqlite.damaged"), "damaged");
    EXPECT_EQ(read(root / "cookies.sqlite.damaged-journal"), "its journal");
    EXPECT_FALSE(set_aside(root / "cookies.sqlite"));
}

TEST(ZoomLevel, ReadsOnlyOneNumberABrowserOffers) {
    const struct {
        const char* text;
        std::optional<double> level;
    } cases[] = {
        {"1.5\n", 1.5}, {"1", 1.0},   {"0.3\n", 0.3}, {"3 \n", 3.0},  {"", {}},     {"\n", {}},
        {"1.5x", {}},   {"x1.5", {}}, {"-1", {}},     {"0", {}},      {"0.1", {}},  {"9", {}},
        {"nan", {}},    {"inf", {}},  {"1e308", {}},  {"1.5\n2", {}}, {" 1.5", {}}, {"1,5", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_zoom_level(c.text), c.level) << '"' << c.text << '"';
    for (const double level : {0.3, 0.67, 1.0, 1.1, 1.25, 1.5, 2.5, 3.0})
        EXPECT_EQ(parse_zoom_level(serialise_zoom_level(level)), level);
    EXPECT_EQ(serialise_zoom_level(1.5), "1.5\n");
}

TEST_F(WebDataFolder, ZoomFileWrittenWholeAndReadBack) {
    const auto file = root / "new" / "zoom";
    EXPECT_EQ(read_zoom_level(file), std::nullopt);
    ASSERT_TRUE(write_file_atomically(file, serialise_zoom_level(1.25)));
    ASSERT_TRUE(write_file_atomically(file, serialise_zoom_level(1.5)));
    EXPECT_EQ(read_zoom_level(file), 1.5);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
    write(file, std::string(100000, '1'));
    EXPECT_EQ(read_zoom_level(file), std::nullopt);
}
