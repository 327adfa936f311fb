/*
 * Checks three separate parts of answering a demand for a user name and password: the choice of
 * the next step from a state, the line shown to the user about who asks, and the store of answers
 * kept during a run. The first two are tables of inputs and expected results. The store tests use
 * a real clock and, where a waiter must block, a second thread: it sits in wait_for while the
 * test's own thread calls keep or question_dropped. Each test builds its own RunCredentials, so
 * only the constant askers are shared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "authentication_texts.hpp"
#include "quillora/shell/authentication.hpp"

using quillora::shell::Asker;
using quillora::shell::AskerKind;
using quillora::shell::AuthenticationState;
using quillora::shell::AuthenticationStep;
using quillora::shell::Credential;
using quillora::shell::RunCredentials;

namespace {

// Rows name just the state members they set, with designated initializers. Those must follow the
// order of declaration in AuthenticationState, so moving a member there can stop this table from
// compiling.
struct StepCase {
    const char* name;
    AuthenticationState state;
    AuthenticationStep expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase. A failing row then prints its sentence; these names hold spaces and colons, which a
// test name cannot.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class NextStep : public testing::TestWithParam<StepCase> {};

TEST_P(NextStep, FollowsWhatTheRunKnowsAndWhatWasRefused) {
    EXPECT_EQ(quillora::shell::next_step(GetParam().state), GetParam().expected);
}

// refusals_in_row counts the refusals before the present one. With retry set, 1 makes this the
// second refusal and still asks, while 2 makes it the third and gives up, whether or not an answer
// is known. With retry_of_older and a known answer the count of 2 does not matter: the refusal was
// of an earlier answer, so the current one is sent.
INSTANTIATE_TEST_SUITE_P(
    Table, NextStep,
    testing::Values(StepCase{"first request: the secret service first", {}, AuthenticationStep::LookUpKept},
                    StepCase{"nothing kept there: the user", {.kept_looked_up = true}, AuthenticationStep::Ask},
                    StepCase{"the run has an answer: no question", {.known_answer = true}, AuthenticationStep::Answer},
                    StepCase{"an answer given after the lookup",
                             {.known_answer = true, .kept_looked_up = true},
                             AuthenticationStep::Answer},
                    StepCase{"first refusal",
                             {.known_answer = true, .kept_looked_up = true, .retry = true},
                             AuthenticationStep::AskAfterRefusal},
                    StepCase{"a kept pair refused: asked again, not looked up again",
                             {.known_answer = true, .retry = true},
                             AuthenticationStep::AskAfterRefusal},
                    StepCase{"second refusal",
                             {.known_answer = true, .retry = true, .refusals_in_row = 1},
                             AuthenticationStep::AskAfterRefusal},
                    StepCase{"third refusal in a row",
                             {.known_answer = true, .retry = true, .refusals_in_row = 2},
                             AuthenticationStep::GiveUp},
                    StepCase{"a refusal after the run forgot the answer",
                             {.retry = true, .refusals_in_row = 2},
                             AuthenticationStep::GiveUp},
                    StepCase{"refused with an answer since replaced: the new one goes",
                             {.known_answer = true, .retry = true, .retry_of_older = true, .refusals_in_row = 2},
                             AuthenticationStep::Answer},
                    StepCase{"refused with an older answer, none now",
                             {.retry = true, .retry_of_older = true},
                             AuthenticationStep::AskAfterRefusal}));

struct AskerCase {
    const char* name;
    Asker asker;
    const char* line;
};

void PrintTo(const AskerCase& c, std::ostream* os) { *os << c.name; }

class WhoAsks : public testing::TestWithParam<AskerCase> {};

TEST_P(WhoAsks, NamesTheProxyByAddressAndTheSiteByHost) {
    EXPECT_EQ(quillora::who_asks(GetParam().asker), GetParam().line);
}

// A proxy is shown with its port, a site without it, even though the site row carries 443. The
// IPv6 address needs its brackets, since in fd00::1:3128 the port could not be told from the
// address.
INSTANTIATE_TEST_SUITE_P(Table, WhoAsks,
                         testing::Values(AskerCase{"proxy by address",
                                                   {AskerKind::Proxy, "127.0.0.1", 3128},
                                                   "O proxy 127.0.0.1:3128 pede usuário e senha."},
                                         AskerCase{"proxy by name",
                                                   {AskerKind::Proxy, "proxy.empresa.com.br", 8080},
                                                   "O proxy proxy.empresa.com.br:8080 pede usuário e senha."},
                                         AskerCase{"IPv6 proxy in brackets",
                                                   {AskerKind::Proxy, "fd00::1", 3128},
                                                   "O proxy [fd00::1]:3128 pede usuário e senha."},
                                         AskerCase{"site by host alone",
                                                   {AskerKind::Site, "www.exemplo.com.br", 443},
                                                   "O site www.exemplo.com.br pede usuário e senha."}));

// The next two askers each differ from this one in a single member, the port or the kind, so a
// store that ignored either would mix up their answers.
const Asker proxy{AskerKind::Proxy, "127.0.0.1", 3128};
const Asker other_proxy{AskerKind::Proxy, "127.0.0.1", 8080};
const Asker same_address_site{AskerKind::Site, "127.0.0.1", 3128};

// Bounds a wait that is never woken, so the test fails after ten seconds instead of hanging. The
// steady clock does not jump when the system time is set.
auto soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }

TEST(RunCredentials, KeepsOneAnswerPerAsker) {
    RunCredentials answers;
    answers.keep(proxy, {"fulano", "um"});
    answers.keep(other_proxy, {"beltrano", "dois"});
    EXPECT_EQ(answers.find(proxy), Credential("fulano", "um"));
    EXPECT_EQ(answers.find(other_proxy), Credential("beltrano", "dois"));
    EXPECT_EQ(answers.find(same_address_site), std::nullopt);
}

// A refusal can arrive after a newer answer was kept, so forget takes the refused pair and removes
// the kept one only if they are equal.
TEST(RunCredentials, ForgettingARefusedAnswerLeavesANewerOne) {
    RunCredentials answers;
    answers.keep(proxy, {"fulano", "nova"});
    answers.forget(proxy, {"fulano", "velha"});
    EXPECT_EQ(answers.find(proxy), Credential("fulano", "nova"));
    answers.forget(proxy, {"fulano", "nova"});
    EXPECT_EQ(answers.find(proxy), std::nullopt);
}

TEST(RunCredentials, AWaiterGetsTheAnswerGivenOnAnotherThread) {
    RunCredentials answers;
    // The async policy is needed: the default one may defer the call until get(), and nothing
    // would then wait while keep runs. The lambda holds a reference to answers, which outlives the
    // future because it is declared first.
    auto waited = std::async(std::launch::async, [&] { return answers.wait_for(proxy, std::nullopt, soon()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An answer for another asker must not end this wait or be returned by it.
    answers.keep(other_proxy, {"outro", "x"});
    answers.keep(proxy, {"fulano", "senha"});
    EXPECT_EQ(waited.get(), Credential("fulano", "senha"));
}

TEST(RunCredentials, AWaiterSkipsTheAnswerThatWasRefused) {
    RunCredentials answers;
    answers.keep(proxy, {"fulano", "errada"});
    // The second argument is the refused pair. It equals the one already kept, so the wait passes
    // over it and ends at "certa".
    auto waited =
        std::async(std::launch::async, [&] { return answers.wait_for(proxy, Credential("fulano", "errada"), soon()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answers.keep(proxy, {"fulano", "certa"});
    EXPECT_EQ(waited.get(), Credential("fulano", "certa"));
}

TEST(RunCredentials, AWaiterStopsWhenTheQuestionEndsUnanswered) {
    RunCredentials answers;
    auto waited = std::async(std::launch::async, [&] { return answers.wait_for(proxy, std::nullopt, soon()); });
    // This pause matters to the result: a question dropped before the wait begins does not end it,
    // so the waiter has to be inside wait_for by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answers.question_dropped(proxy);
    // Five seconds is less than the ten given by soon(), so being ready here shows that the drop
    // ended the wait and not the deadline.
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waited.get(), std::nullopt);
}

TEST(RunCredentials, AWaiterStopsAtItsDeadline) {
    RunCredentials answers;
    answers.question_dropped(proxy);  // an earlier question's end does not end this wait
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    EXPECT_EQ(answers.wait_for(proxy, std::nullopt, deadline), std::nullopt);
    // Having no answer is not enough: the wait must also have lasted until the deadline, not
    // returned early because of the question dropped before it.
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

}  // namespace
