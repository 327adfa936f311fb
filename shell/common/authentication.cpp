#include "quillora/shell/authentication.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

namespace quillora::shell {

std::string host_and_port(const Asker& asker) {
    const bool ipv6 = asker.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + asker.host + "]" : asker.host) + ":" + std::to_string(asker.port);
}

void wipe(std::string& text) {
    // Never optimised away, unlike a plain memset before free.
#ifdef _WIN32
    if (!text.empty()) SecureZeroMemory(text.data(), text.size());
#else
    if (!text.empty()) explicit_bzero(text.data(), text.size());
#endif
    text.clear();
}

Credential::~Credential() { wipe(password_); }

AuthenticationStep next_step(const AuthenticationState& state) {
    if (!state.retry) {
        if (state.known_answer) return AuthenticationStep::Answer;
        return state.kept_looked_up ? AuthenticationStep::Ask : AuthenticationStep::LookUpKept;
    }
    // Sent with an answer since replaced: the new one has not been refused yet.
    if (state.retry_of_older && state.known_answer) return AuthenticationStep::Answer;
    if (state.refusals_in_row + 1 >= refusals_before_giving_up) return AuthenticationStep::GiveUp;
    return AuthenticationStep::AskAfterRefusal;
}

std::optional<Credential> RunCredentials::find(const Asker& asker) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(asker);
    if (it == entries_.end()) return std::nullopt;
    return it->second.answer;
}

void RunCredentials::keep(const Asker& asker, Credential credential) {
    {
        std::lock_guard lock(mutex_);
        entries_[asker].answer = std::move(credential);
    }
    changed_.notify_all();
}

void RunCredentials::forget(const Asker& asker, const Credential& refused) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(asker);
    if (it != entries_.end() && it->second.answer == refused) it->second.answer.reset();
}

void RunCredentials::question_dropped(const Asker& asker) {
    {
        std::lock_guard lock(mutex_);
        ++entries_[asker].dropped_questions;
    }
    changed_.notify_all();
}

std::optional<Credential> RunCredentials::wait_for(const Asker& asker, const std::optional<Credential>& refused,
                                                   std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    const auto entry = [&]() -> const Entry* {
        const auto it = entries_.find(asker);
        return it == entries_.end() ? nullptr : &it->second;
    };
    const unsigned dropped_before = entry() ? entry()->dropped_questions : 0;
    std::optional<Credential> found;
    changed_.wait_until(lock, deadline, [&] {
        const Entry* e = entry();
        if (!e) return false;
        if (e->answer && e->answer != refused) {
            found = e->answer;
            return true;
        }
        return e->dropped_questions != dropped_before;
    });
    return found;
}

}  // namespace quillora::shell
