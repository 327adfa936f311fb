// What a second start hands to the running instance: it comes from another
// process, so only exactly such a text of UTF-8 is read.

#include "quillora/shell/handover.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quillora::shell;

namespace {

TEST(Handover, CarriesTheWorkingDirectoryAndEveryArgument) {
    const Handover sent{"C:\\Users\\João\\Documentos", {"Quillora.exe", "", "--x=ã", "two words"}};
    EXPECT_EQ(decode_handover(encode_handover(sent)), sent);
    const Handover bare{"", {}};
    EXPECT_EQ(decode_handover(encode_handover(bare)), bare);
}

struct RefusedHandover {
    const char* name;
    std::string bytes;
};

class RefusingHandovers : public testing::TestWithParam<RefusedHandover> {};

TEST_P(RefusingHandovers, GiveNothing) { EXPECT_EQ(decode_handover(GetParam().bytes), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Table, RefusingHandovers,
                         testing::Values(RefusedHandover{"empty", ""},
                                         RefusedHandover{"no_final_nul", std::string("C:\\\0a", 5)},
                                         RefusedHandover{"bad_utf8", std::string("C:\\\xff\0", 5)},
                                         RefusedHandover{"lone_surrogate", std::string("\xed\xa0\x80\0", 4)}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
