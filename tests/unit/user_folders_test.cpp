#include <gtest/gtest.h>

#include "quillora/shell/user_folders.hpp"

using namespace quillora::shell;
namespace fs = std::filesystem;

namespace {

struct FolderCase {
    const char* name;
    fs::path named;
    fs::path home;
    std::optional<fs::path> expected;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class UserFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, AreMadeOnlyInsideTheHomeFolder) {
    EXPECT_EQ(user_folder_to_make(GetParam().named, GetParam().home), GetParam().expected);
}

const fs::path home = "/home/ana";

INSTANTIATE_TEST_SUITE_P(
    Table, UserFolders,
    testing::Values(FolderCase{"downloads_in_home", "/home/ana/Downloads", home, fs::path("/home/ana/Downloads")},
                    FolderCase{"nested", "/home/ana/Arquivos/Baixados", home, fs::path("/home/ana/Arquivos/Baixados")},
                    FolderCase{"trailing_separator", "/home/ana/Downloads/", home, fs::path("/home/ana/Downloads")},
                    FolderCase{"home_with_trailing_separator", "/home/ana/Downloads", "/home/ana/",
                               fs::path("/home/ana/Downloads")},
                    FolderCase{"doubled_separators", "/home//ana///Downloads", home, fs::path("/home/ana/Downloads")},
                    FolderCase{"non_ascii", "/home/ana/Transferências", home, fs::path("/home/ana/Transferências")},
                    FolderCase{"home_itself", "/home/ana", home, std::nullopt},
                    FolderCase{"home_itself_with_separator", "/home/ana/", home, std::nullopt},
                    FolderCase{"outside_home", "/media/pendrive/Downloads", home, std::nullopt},
                    FolderCase{"sibling_with_home_as_prefix", "/home/ana2/Downloads", home, std::nullopt},
                    FolderCase{"above_home", "/home", home, std::nullopt},
                    FolderCase{"climbing_out", "/home/ana/../bia/Downloads", home, std::nullopt},
                    FolderCase{"climbing_back_in", "/home/ana/x/../Downloads", home, std::nullopt},
                    FolderCase{"dot_step", "/home/ana/./Downloads", home, std::nullopt},
                    FolderCase{"relative", "Downloads", home, std::nullopt},
                    FolderCase{"empty", "", home, std::nullopt},
                    FolderCase{"relative_home", "/home/ana/Downloads", "home/ana", std::nullopt},
                    FolderCase{"empty_home", "/home/ana/Downloads", "", std::nullopt},
                    FolderCase{"root_as_home", "/Downloads", "/", std::nullopt},
                    FolderCase{"home_with_dot_steps", "/home/ana/Downloads", "/home/x/../ana", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
