#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "failure_lines.hpp"
#include "permission_questions.hpp"

using namespace quillora;
namespace fs = std::filesystem;

namespace {

const shell::SiteOrigin service{"https", "www.quillora.com.br", 0};

fs::path fresh_folder() {
    const auto folder = fs::temp_directory_path() / ("quillora-permissions-" + std::to_string(std::random_device{}()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// An answer that cannot be written still holds for this run, and the failure
// reaches the support log rather than only a console nobody sees.
TEST(PermissionStore, AnAnswerThatCannotBeKeptHoldsForTheRunAndIsLogged) {
    const auto folder = fresh_folder();
    std::ofstream(folder / "not-a-folder") << "x";
    SitePermissionStore store(folder / "not-a-folder" / "permissions.json");
    test::failure_lines().clear();
    store.remember(service, shell::PermissionKind::Geolocation, shell::PermissionAnswer::Grant);
    ASSERT_EQ(test::failure_lines().size(), 1u);
    EXPECT_EQ(test::failure_lines()[0].rfind("the permission answers were not kept: ", 0), 0u)
        << test::failure_lines()[0];
    RememberedAnswers expected;
    remember_answer(expected, service, shell::PermissionKind::Geolocation, shell::PermissionAnswer::Grant);
    EXPECT_EQ(store.answers(), expected);
    fs::remove_all(folder);
}

TEST(PermissionStore, WhatItKeepsIsReadByTheNextRun) {
    const auto folder = fresh_folder();
    test::failure_lines().clear();
    {
        SitePermissionStore store(folder / "permissions.json");
        store.remember(service, shell::PermissionKind::Notifications, shell::PermissionAnswer::Deny);
    }
    SitePermissionStore next(folder / "permissions.json");
    RememberedAnswers expected;
    remember_answer(expected, service, shell::PermissionKind::Notifications, shell::PermissionAnswer::Deny);
    EXPECT_EQ(next.answers(), expected);
    EXPECT_TRUE(test::failure_lines().empty());
    fs::remove_all(folder);
}

}  // namespace
