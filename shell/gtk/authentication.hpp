#pragma once

// The engine's requests for a user name and password, from a proxy or a site,
// answered with the run's answer, the one kept in the desktop's secret
// service, or the program's own question. Requests that wait for the same
// asker share one question.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "credential_store.hpp"
#include "gobject_ptr.hpp"
#include "https_fetch.hpp"
#include "quillora/shell/authentication.hpp"

namespace quillora::shell::gtk {

class WindowHost;
struct WindowView;

class AuthenticationQuestions {
public:
    AuthenticationQuestions(WindowHost& host, AuthenticationTexts texts, std::shared_ptr<RunCredentials> answers,
                            std::shared_ptr<const CredentialStore> store);
    ~AuthenticationQuestions();
    AuthenticationQuestions(const AuthenticationQuestions&) = delete;
    AuthenticationQuestions& operator=(const AuthenticationQuestions&) = delete;

    // The view's "authenticate": true when the request is ours to answer.
    bool take(const WindowView& window, WebKitAuthenticationRequest* request);

    // A load that may go through a proxy is starting.
    void on_network_load();

private:
    struct Waiting {
        GObjectPtr<WebKitAuthenticationRequest> request;
        std::string window_label;
        gulong cancelled_handler = 0;
    };
    struct Question;
    struct Chain {
        std::vector<Waiting> waiting;
        int refusals_in_row = 0;
        bool kept_looked_up = false;
        bool looking_up = false;
        bool trying = false;           // the proxy is being asked whether it takes the pair
        bool service_running = false;  // as last found
        bool answer_is_kept = false;   // the run's answer is the one in the secret service
        std::unique_ptr<Question> question;
    };

    void wait(Chain& chain, const WindowView& window, WebKitAuthenticationRequest* request);
    void look_up_kept(const Asker& asker);
    void ask(const Asker& asker, std::optional<std::string> refused_user);
    enum class Source { Typed, Kept };
    // A proxy's pair is tried before anything gets it; a site's is accepted as it is.
    void offer(const Asker& asker, Credential credential, Source source, bool remember);
    void tried(const Asker& asker, Credential credential, Source source, bool remember, ProxyVerdict verdict);
    void accept(const Asker& asker, Credential credential, Source source, bool remember);
    void give_up(const Asker& asker, Chain& chain);
    void answer_all(Chain& chain, const Credential& credential);
    void drop_waiting(Chain& chain, WebKitAuthenticationRequest* request);
    void on_question_response(const Asker& asker, gint response);

    WindowHost& host_;
    AuthenticationTexts texts_;
    std::shared_ptr<RunCredentials> answers_;
    std::shared_ptr<const CredentialStore> store_;
    std::map<Asker, Chain> chains_;
    // The engine's network session keeps the first request a proxy made for
    // the whole session and, once that went unanswered, never asks again: only
    // a new session can carry an answer after that.
    bool session_spent_ = false;
    void renew_spent_session();
    bool any_open() const;
};

// Connects the window's view to the application's questions, through the
// connections the window's handlers go with.
void attach_authentication(WindowView& window, SignalConnections& connections);

}  // namespace quillora::shell::gtk
