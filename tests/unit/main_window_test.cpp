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
