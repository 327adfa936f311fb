#pragma once

// Who asks for a user name and password (a proxy, or a site), the question's
// texts, and the answers a run has been given, shared by the web view and the
// program's own transfers.

#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillora::shell {

enum class AskerKind { Proxy, Site };

struct Asker {
    AskerKind kind = AskerKind::Proxy;
    std::string host;  // as the engine or the proxy settings name it, no brackets
    std::uint16_t port = 0;
    auto operator<=>(const Asker&) const = default;
};

// "host:port", brackets round an IPv6 address.
std::string host_and_port(const Asker& asker);

// A user name and password. The password is wiped from memory when the pair
// goes; never show, log or store it but in the desktop's secret service.
class Credential {
public:
    Credential() = default;
    Credential(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}
    Credential(const Credential&) = default;
    Credential(Credential&&) noexcept = default;
    Credential& operator=(const Credential&) = default;
    Credential& operator=(Credential&&) noexcept = default;
    ~Credential();

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    bool operator==(const Credential&) const = default;

private:
    std::string user_;
    std::string password_;
};

// Overwrites the text's bytes before it is emptied.
void wipe(std::string& text);

// The question's texts, and where a proxy's answer is tried; without them the engine's own box asks.
struct AuthenticationTexts {
    std::string title;
    std::function<std::string(const Asker&)> who_asks;  // "O proxy 127.0.0.1:3128 pede usuário e senha."
    std::string not_accepted;                           // after a refused answer
    std::string user;
    std::string password;
    std::string remember;  // offered only where the desktop's secret service can keep the pair
    std::string cancel;
    std::string sign_in;
    std::function<std::string(const Asker&)> kept_label;  // the pair's name in the desktop's keyring manager
    // "host:port" a proxy's pair is tried on (a tunnel only) before the engine gets it: some
    // proxies refuse a wrong pair with a site's 401, and the engine keeps that pair for the run.
    std::string proxy_trial_address;
};

// Refused answers in a row after which the request fails as a lost connection does.
inline constexpr int refusals_before_giving_up = 3;

// What to do with one request for credentials.
enum class AuthenticationStep {
    Answer,      // with the answer of this run
    LookUpKept,  // in the secret service first, then ask if nothing is kept there
    Ask,
    AskAfterRefusal,  // say the last answer was not accepted
    GiveUp,
};

struct AuthenticationState {
    bool known_answer = false;    // this run has an answer for the asker
    bool kept_looked_up = false;  // the secret service has been asked already this run
    bool retry = false;           // the asker refused the answer the request carried
    bool retry_of_older = false;  // that answer was not the run's current one (it has been replaced)
    int refusals_in_row = 0;      // before this request
};

AuthenticationStep next_step(const AuthenticationState& state);

// The run's answers, one per asker; safe on any thread. A transfer of the
// program's own may wait here for the answer the user gives the web view's
// question for the same proxy.
class RunCredentials {
public:
    std::optional<Credential> find(const Asker& asker) const;
    void keep(const Asker& asker, Credential credential);
    // Only while it is still the one kept: a newer answer stays.
    void forget(const Asker& asker, const Credential& refused);

    // The asker's question ended without an answer: whoever waits stops.
    void question_dropped(const Asker& asker);

    // An answer other than `refused`; none once the asker's question ended
    // without one, or at the deadline.
    std::optional<Credential> wait_for(const Asker& asker, const std::optional<Credential>& refused,
                                       std::chrono::steady_clock::time_point deadline) const;

private:
    struct Entry {
        std::optional<Credential> answer;
        unsigned dropped_questions = 0;
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<Asker, Entry> entries_;
};

}  // namespace quillora::shell
