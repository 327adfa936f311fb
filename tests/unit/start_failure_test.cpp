#include <gtest/gtest.h>

#include "start_failure.hpp"

using namespace quillora;

namespace {

// Support reads the code the runtime gave, as Windows writes an HRESULT.
TEST(StartFailure, TheDetailNamesTheRuntimesErrorInFull) {
    EXPECT_EQ(start_failure_detail(0x8007139Fu), "O WebView2 não iniciou (erro 0x8007139F).");
    EXPECT_EQ(start_failure_detail(0x80070002u), "O WebView2 não iniciou (erro 0x80070002).");
    EXPECT_EQ(start_failure_detail(0x5u), "O WebView2 não iniciou (erro 0x00000005).");
}

TEST(StartFailure, EveryWayOutIsWorded) {
    const auto texts = start_failure_texts();
    EXPECT_EQ(texts.message, "O Quillora não conseguiu abrir.");
    EXPECT_EQ(texts.retry_label, "Tentar de novo");
    EXPECT_EQ(texts.reset_label, "Redefinir os dados de navegação");
    EXPECT_EQ(texts.close_label, "Fechar");
    EXPECT_EQ(texts.reset_confirm_label, "Redefinir");
    EXPECT_EQ(texts.reset_cancel_label, "Cancelar");
    ASSERT_TRUE(texts.detail);
    EXPECT_EQ(texts.detail(0x8007139Fu), start_failure_detail(0x8007139Fu));
}

}  // namespace
