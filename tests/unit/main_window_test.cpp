#include <gtest/gtest.h>

#include "main_window.hpp"

TEST(DesktopIdentityScript, IsTheExactFrozenAssignment) {
    EXPECT_EQ(quillora::desktop_identity_script("1.0.0", "linux"),
              R"(window.__QUILLORA_DESKTOP__ = Object.freeze({ versao: "1.0.0", sistema: "linux" });)");
}

TEST(DesktopIdentityScript, EscapesQuotesAndBackslashes) {
    EXPECT_EQ(quillora::desktop_identity_script(R"(1"\)", "x"),
              R"(window.__QUILLORA_DESKTOP__ = Object.freeze({ versao: "1\"\\", sistema: "x" });)");
}

TEST(FindPositionText, SaysWhichOfHowMany) {
    EXPECT_EQ(quillora::find_position_text({3, 12}), "3 de 12");
    EXPECT_EQ(quillora::find_position_text({1, 1}), "1 de 1");
    EXPECT_EQ(quillora::find_position_text({7, 1000, true}), "7 de mais de 1000");
}
