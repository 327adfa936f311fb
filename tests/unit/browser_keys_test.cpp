#include <gtest/gtest.h>

#include "quillora/shell/browser_keys.hpp"

using namespace quillora::shell;

namespace {

KeyChord plain(Key key) { return {key}; }
KeyChord ctrl(Key key) { return {key, true}; }
KeyChord shift(Key key) { return {key, false, true}; }
KeyChord ctrl_shift(Key key) { return {key, true, true}; }
KeyChord alt(Key key) { return {key, false, false, true}; }
KeyChord super(Key key) { return {key, false, false, false, true}; }
KeyChord ctrl_alt(Key key) { return {key, true, false, true}; }

constexpr KeyContext main_page{BrowserKeys::Browsing, FindBarState::Closed, KeyTarget::Page};
constexpr KeyContext main_searching{BrowserKeys::Browsing, FindBarState::Open, KeyTarget::Page};
constexpr KeyContext in_find_bar{BrowserKeys::Browsing, FindBarState::Open, KeyTarget::FindBar};
constexpr KeyContext no_find_bar{BrowserKeys::Browsing, FindBarState::Absent, KeyTarget::Page};
constexpr KeyContext print_window{BrowserKeys::Document, FindBarState::Absent, KeyTarget::Page};
constexpr KeyContext plain_window{BrowserKeys::None, FindBarState::Absent, KeyTarget::Page};
constexpr KeyContext page_watches_history{BrowserKeys::Browsing, FindBarState::Closed, KeyTarget::Page, true};
constexpr KeyContext bar_while_page_watches_history{BrowserKeys::Browsing, FindBarState::Open, KeyTarget::FindBar,
                                                    true};

struct KeyCase {
    const char* name;
    KeyContext context;
    KeyChord chord;
    BrowserAction expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MappingKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(MappingKeys, GivesTheBrowsersAction) {
    EXPECT_EQ(browser_key_action(GetParam().context, GetParam().chord), GetParam().expected);
}

using A = BrowserAction;

INSTANTIATE_TEST_SUITE_P(
    Table, MappingKeys,
    testing::Values(
        KeyCase{"f5_reloads", main_page, plain(Key::F5), A::Reload},
        KeyCase{"ctrl_r_reloads", main_page, ctrl(Key::R), A::Reload},
        KeyCase{"shift_f5_bypasses_the_cache", main_page, shift(Key::F5), A::ReloadBypassingCache},
        KeyCase{"ctrl_f5_bypasses_the_cache", main_page, ctrl(Key::F5), A::ReloadBypassingCache},
        KeyCase{"ctrl_shift_r_bypasses_the_cache", main_page, ctrl_shift(Key::R), A::ReloadBypassingCache},
        KeyCase{"plain_r_is_typing", main_page, plain(Key::R), A::None},
        KeyCase{"shift_r_is_typing", main_page, shift(Key::R), A::None},
        KeyCase{"alt_r_is_not_reload", main_page, alt(Key::R), A::None},
        KeyCase{"ctrl_alt_f5_is_the_systems", main_page, ctrl_alt(Key::F5), A::None},
        KeyCase{"super_f5_is_the_desktops", main_page, super(Key::F5), A::None},
        KeyCase{"alt_left_goes_back", main_page, alt(Key::Left), A::GoBack},
        KeyCase{"alt_right_goes_forward", main_page, alt(Key::Right), A::GoForward},
        KeyCase{"left_alone_is_the_pages", main_page, plain(Key::Left), A::None},
        KeyCase{"ctrl_left_is_the_pages", main_page, ctrl(Key::Left), A::None},
        KeyCase{"ctrl_alt_left_is_the_desktops", main_page, ctrl_alt(Key::Left), A::None},
        KeyCase{"ctrl_p_prints", main_page, ctrl(Key::P), A::Print},
        KeyCase{"ctrl_shift_p_does_not", main_page, ctrl_shift(Key::P), A::None},
        KeyCase{"escape_in_the_page_stops_a_load", main_page, plain(Key::Escape), A::StopLoading},
        KeyCase{"escape_in_the_page_stops_even_while_searching", main_searching, plain(Key::Escape), A::StopLoading},
        KeyCase{"shift_escape_is_nothing", main_page, shift(Key::Escape), A::None},
        KeyCase{"ctrl_f_opens_find", main_page, ctrl(Key::F), A::OpenFind},
        KeyCase{"f3_opens_find_when_closed", main_page, plain(Key::F3), A::OpenFind},
        KeyCase{"shift_f3_opens_find_when_closed", main_page, shift(Key::F3), A::OpenFind},
        KeyCase{"f3_goes_on_while_searching", main_searching, plain(Key::F3), A::FindNext},
        KeyCase{"shift_f3_goes_back_while_searching", main_searching, shift(Key::F3), A::FindPrevious},
        KeyCase{"ctrl_f_again_selects_the_search", main_searching, ctrl(Key::F), A::OpenFind},
        KeyCase{"return_in_the_page_is_the_pages", main_searching, plain(Key::Return), A::None},
        KeyCase{"return_in_the_bar_goes_on", in_find_bar, plain(Key::Return), A::FindNext},
        KeyCase{"shift_return_in_the_bar_goes_back", in_find_bar, shift(Key::Return), A::FindPrevious},
        KeyCase{"ctrl_return_in_the_bar_is_nothing", in_find_bar, ctrl(Key::Return), A::None},
        KeyCase{"f3_in_the_bar_goes_on", in_find_bar, plain(Key::F3), A::FindNext},
        KeyCase{"shift_f3_in_the_bar_goes_back", in_find_bar, shift(Key::F3), A::FindPrevious},
        KeyCase{"escape_in_the_bar_closes_it", in_find_bar, plain(Key::Escape), A::CloseFind},
        KeyCase{"typing_in_the_bar_is_the_entrys", in_find_bar, plain(Key::F), A::None},
        KeyCase{"reload_from_the_bar", in_find_bar, plain(Key::F5), A::Reload},
        KeyCase{"no_find_bar_no_find", no_find_bar, ctrl(Key::F), A::None},
        KeyCase{"no_find_bar_f3_is_nothing", no_find_bar, plain(Key::F3), A::None},
        KeyCase{"f12_is_swallowed", main_page, plain(Key::F12), A::Swallow},
        KeyCase{"ctrl_shift_i_is_swallowed", main_page, ctrl_shift(Key::I), A::Swallow},
        KeyCase{"ctrl_shift_c_is_swallowed", main_page, ctrl_shift(Key::C), A::Swallow},
        KeyCase{"ctrl_u_is_swallowed", main_page, ctrl(Key::U), A::Swallow},
        KeyCase{"gtk_inspector_ctrl_shift_d_is_swallowed", main_page, ctrl_shift(Key::D), A::Swallow},
        KeyCase{"developer_keys_in_the_bar_too", in_find_bar, ctrl_shift(Key::I), A::Swallow},
        KeyCase{"ctrl_c_is_copy_not_ours", main_page, ctrl(Key::C), A::None},
        KeyCase{"ctrl_i_is_the_pages", main_page, ctrl(Key::I), A::None},
        KeyCase{"shift_f12_is_nothing", main_page, shift(Key::F12), A::None},
        KeyCase{"other_keys_are_nothing", main_page, ctrl(Key::Other), A::None},
        KeyCase{"print_window_f5_reloads", print_window, plain(Key::F5), A::Reload},
        KeyCase{"print_window_ctrl_r_reloads", print_window, ctrl(Key::R), A::Reload},
        KeyCase{"print_window_ctrl_p_prints", print_window, ctrl(Key::P), A::Print},
        KeyCase{"print_window_swallows_developer_keys", print_window, plain(Key::F12), A::Swallow},
        KeyCase{"print_window_has_no_history", print_window, alt(Key::Left), A::None},
        KeyCase{"print_window_has_no_find", print_window, ctrl(Key::F), A::None},
        KeyCase{"print_window_escape_is_the_dialogs", print_window, plain(Key::Escape), A::None},
        KeyCase{"alt_left_in_a_watching_page_is_its_scripts", page_watches_history, alt(Key::Left), A::None},
        KeyCase{"alt_right_in_a_watching_page_is_its_scripts", page_watches_history, alt(Key::Right), A::None},
        KeyCase{"a_watching_page_still_reloads", page_watches_history, plain(Key::F5), A::Reload},
        KeyCase{"alt_left_in_the_bar_goes_back_whatever_the_page", bar_while_page_watches_history, alt(Key::Left),
                A::GoBack},
        KeyCase{"alt_right_in_the_bar_goes_forward_whatever_the_page", bar_while_page_watches_history, alt(Key::Right),
                A::GoForward},
        KeyCase{"a_window_without_keys_has_none", plain_window, plain(Key::F5), A::None},
        KeyCase{"a_window_without_keys_leaves_developer_keys", plain_window, plain(Key::F12), A::None}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MouseButtons, BackAndForwardOnlyWhereTheUserBrowses) {
    EXPECT_EQ(browser_button_action(BrowserKeys::Browsing, MouseButton::Back), A::GoBack);
    EXPECT_EQ(browser_button_action(BrowserKeys::Browsing, MouseButton::Forward), A::GoForward);
    EXPECT_EQ(browser_button_action(BrowserKeys::Browsing, MouseButton::Other), A::None);
    EXPECT_EQ(browser_button_action(BrowserKeys::Document, MouseButton::Back), A::None);
    EXPECT_EQ(browser_button_action(BrowserKeys::None, MouseButton::Forward), A::None);
}

struct MessageCase {
    const char* name;
    BrowserKeys keys;
    const char* message;
    BrowserAction expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class PageHistoryMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(PageHistoryMessages, GiveTheirMove) {
    EXPECT_EQ(page_history_action(GetParam().keys, GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageHistoryMessages,
    testing::Values(MessageCase{"back_goes_back", BrowserKeys::Browsing, "back", A::GoBack},
                    MessageCase{"forward_goes_forward", BrowserKeys::Browsing, "forward", A::GoForward},
                    MessageCase{"other_words_are_nothing", BrowserKeys::Browsing, "reload", A::None},
                    MessageCase{"case_counts", BrowserKeys::Browsing, "Back", A::None},
                    MessageCase{"empty_is_nothing", BrowserKeys::Browsing, "", A::None},
                    MessageCase{"a_print_window_has_no_history", BrowserKeys::Document, "back", A::None},
                    MessageCase{"a_window_without_keys_has_none", BrowserKeys::None, "forward", A::None}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
