#include <gtest/gtest.h>

#include <vector>

#include "quillora/shell/context_menu.hpp"

using namespace quillora::shell;

namespace {

constexpr MenuItemFacts ordinary{MenuItemRole::Ordinary, false};
constexpr MenuItemFacts separator{MenuItemRole::Separator, false};
constexpr MenuItemFacts inspector{MenuItemRole::DeveloperTool, false};
constexpr MenuItemFacts open_link{MenuItemRole::OpenInNewWindow, true};
constexpr MenuItemFacts open_frame{MenuItemRole::OpenInNewWindow, false};

constexpr auto keep = MenuItemFate::Keep;
constexpr auto drop = MenuItemFate::Remove;
constexpr auto hand = MenuItemFate::HandToNewWindowHook;

}  // namespace

struct MenuCase {
    const char* name;
    std::vector<MenuItemFacts> items;
    bool has_new_window_hook;
    std::vector<MenuItemFate> expected;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class RevisingTheContextMenu : public testing::TestWithParam<MenuCase> {};

TEST_P(RevisingTheContextMenu, GivesEachItemItsFate) {
    EXPECT_EQ(context_menu_fates(GetParam().items, GetParam().has_new_window_hook), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RevisingTheContextMenu,
    testing::Values(
        MenuCase{"empty_menu", {}, true, {}},
        MenuCase{"ordinary_items_stay", {ordinary, separator, ordinary}, true, {keep, keep, keep}},
        MenuCase{"the_inspector_goes_with_its_separator", {ordinary, separator, inspector}, true, {keep, drop, drop}},
        MenuCase{"the_inspector_goes_without_a_hook_too", {inspector}, false, {drop}},
        MenuCase{"a_link_window_goes_to_the_hook", {open_link, ordinary}, true, {hand, keep}},
        MenuCase{"without_a_hook_the_link_window_goes", {open_link, separator, ordinary}, false, {drop, drop, keep}},
        MenuCase{"an_unknown_address_cannot_be_handed_over", {ordinary, open_frame}, true, {keep, drop}},
        MenuCase{"doubled_separators_become_one",
                 {ordinary, separator, inspector, separator, ordinary},
                 true,
                 {keep, keep, drop, drop, keep}},
        MenuCase{"leading_and_trailing_separators_go", {separator, ordinary, separator}, true, {drop, keep, drop}},
        MenuCase{"only_separators_left", {separator, inspector, separator}, true, {drop, drop, drop}}));
