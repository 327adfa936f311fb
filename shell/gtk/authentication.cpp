#include "authentication.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "https_fetch.hpp"
#include "quillora/shell/failure_log.hpp"
#include "window_host.hpp"
#include "window_view.hpp"

namespace quillora::shell::gtk {
namespace {

// A proxy that takes longer to open a tunnel leaves the pair untried.
constexpr std::chrono::seconds proxy_trial_limit{10};
// A page may give up a request that waits this long for the question (the
// opening screen's probe waits 10 s), and the engine does not say so.
constexpr std::chrono::seconds requests_may_be_abandoned_after{5};

bool asks_for_user_and_password(WebKitAuthenticationRequest* request) {
    switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_DEFAULT:
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM: return true;
        default: return false;
    }
}

Asker asker_of(WebKitAuthenticationRequest* request) {
    const char* host = webkit_authentication_request_get_host(request);
    return Asker{webkit_authentication_request_is_for_proxy(request) ? AskerKind::Proxy : AskerKind::Site,
                 host ? host : "", static_cast<std::uint16_t>(webkit_authentication_request_get_port(request))};
}

// The pair the engine sent and the asker refused, where the engine says.
std::optional<Credential> refused_with(WebKitAuthenticationRequest* request) {
    WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request);
    if (!proposed) return std::nullopt;
    std::optional<Credential> credential;
    const char* user = webkit_credential_get_username(proposed);
    const char* password = webkit_credential_get_password(proposed);
    if (user && password && webkit_credential_has_password(proposed)) credential.emplace(user, password);
    webkit_credential_free(proposed);
    return credential;
}

void answer(WebKitAuthenticationRequest* request, const Credential& credential) {
    // For the session only: the engine's own store stays off, the secret service keeps what the user asks.
    WebKitCredential* given = webkit_credential_new(credential.user().c_str(), credential.password().c_str(),
                                                    WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(request, given);
    webkit_credential_free(given);
}

std::string entry_text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// Empties the entry's buffer, so the typed password does not outlive the question in it.
void clear_entry(GtkWidget* entry) { gtk_entry_buffer_delete_text(gtk_entry_get_buffer(GTK_ENTRY(entry)), 0, -1); }

}  // namespace

struct AuthenticationQuestions::Question {
    GtkWidget* dialog = nullptr;
    GtkWidget* user = nullptr;
    GtkWidget* password = nullptr;
    GtkWidget* remember = nullptr;  // none without a secret service
    std::chrono::steady_clock::time_point shown = std::chrono::steady_clock::now();
};

AuthenticationQuestions::AuthenticationQuestions(WindowHost& host, AuthenticationTexts texts,
                                                 std::shared_ptr<RunCredentials> answers,
                                                 std::shared_ptr<const CredentialStore> store)
    : host_(host), texts_(std::move(texts)), answers_(std::move(answers)), store_(std::move(store)) {}

AuthenticationQuestions::~AuthenticationQuestions() {
    for (auto& [asker, chain] : chains_) {
        for (auto& waiting : chain.waiting)
            g_signal_handler_disconnect(waiting.request.get(), waiting.cancelled_handler);
        if (chain.question) gtk_widget_destroy(chain.question->dialog);
    }
}

bool AuthenticationQuestions::take(const WindowView& window, WebKitAuthenticationRequest* request) {
    if (!asks_for_user_and_password(request)) return false;
    const Asker asker = asker_of(request);
    Chain& chain = chains_[asker];
    if (chain.question || chain.looking_up || chain.trying) {
        wait(chain, window, request);
        return true;
    }
    const auto known = answers_->find(asker);
    const bool retry = webkit_authentication_request_is_retry(request);
    const auto refused = retry ? refused_with(request) : std::nullopt;
    const AuthenticationState state{
        .known_answer = known.has_value(),
        .kept_looked_up = chain.kept_looked_up,
        .retry = retry,
        .retry_of_older = known && refused && *refused != *known,
        .refusals_in_row = chain.refusals_in_row,
    };
    switch (next_step(state)) {
        case AuthenticationStep::Answer:
            // A fresh challenge met with an answer not refused yet: the count starts again.
            if (!retry) chain.refusals_in_row = 0;
            answer(request, *known);
            return true;
        case AuthenticationStep::LookUpKept:
            wait(chain, window, request);
            look_up_kept(asker);
            return true;
        case AuthenticationStep::Ask:
            chain.refusals_in_row = 0;
            wait(chain, window, request);
            ask(asker, std::nullopt);
            return true;
        case AuthenticationStep::AskAfterRefusal:
            ++chain.refusals_in_row;
            if (known) answers_->forget(asker, *known);
            wait(chain, window, request);
            ask(asker, known ? std::optional<std::string>(known->user()) : std::nullopt);
            return true;
        case AuthenticationStep::GiveUp:
            if (known) answers_->forget(asker, *known);
            wait(chain, window, request);
            give_up(asker, chain);
            return true;
    }
    return false;
}

void AuthenticationQuestions::wait(Chain& chain, const WindowView& window, WebKitAuthenticationRequest* request) {
    // The engine gives the request up when its load goes (stopped, the view closed).
    const gulong handler = connect<void(WebKitAuthenticationRequest*)>(
        request, "cancelled", [this, &chain](WebKitAuthenticationRequest* gone) {
            if (webkit_authentication_request_is_for_proxy(gone)) session_spent_ = true;
            drop_waiting(chain, gone);
        });
    chain.waiting.push_back({GObjectPtr<WebKitAuthenticationRequest>::retain(request), window.label, handler});
}

void AuthenticationQuestions::drop_waiting(Chain& chain, WebKitAuthenticationRequest* request) {
    // The question stays: what the user types still serves the next request.
    std::erase_if(chain.waiting, [request](const Waiting& waiting) {
        if (waiting.request.get() != request) return false;
        g_signal_handler_disconnect(waiting.request.get(), waiting.cancelled_handler);
        return true;
    });
}

void AuthenticationQuestions::answer_all(Chain& chain, const Credential& credential) {
    for (auto& waiting : std::exchange(chain.waiting, {})) {
        g_signal_handler_disconnect(waiting.request.get(), waiting.cancelled_handler);
        answer(waiting.request.get(), credential);
    }
}

void AuthenticationQuestions::look_up_kept(const Asker& asker) {
    chains_[asker].looking_up = true;
    // The handle keeps the application, and so its host, there for the queued task.
    const auto found = [handle = host_.handle(), host = &host_, asker](bool running, std::optional<Credential> kept) {
        (void)handle.queue([handle, host, asker, running, kept = std::move(kept)] {
            auto* questions = host->authentication_questions();
            if (!questions) return;
            Chain& chain = questions->chains_[asker];
            chain.looking_up = false;
            chain.kept_looked_up = true;
            chain.service_running = running;
            if (kept) {
                questions->offer(asker, std::move(*kept), Source::Kept, true);
            } else if (!chain.waiting.empty()) {
                questions->ask(asker, std::nullopt);
            }
        });
    };
    try {
        std::thread([store = store_, asker, found] {
            const bool running = store->service_running();
            found(running, running ? store->lookup(asker) : std::nullopt);
        }).detach();
    } catch (const std::system_error& e) {
        log_failure("the secret service was not asked", e.what());
        found(false, std::nullopt);
    }
}

void AuthenticationQuestions::ask(const Asker& asker, std::optional<std::string> refused_user) {
    Chain& chain = chains_[asker];
    auto question = std::make_unique<Question>();
    GtkWidget* dialog = gtk_dialog_new();
    question->dialog = dialog;
    gtk_window_set_title(GTK_WINDOW(dialog), texts_.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    if (!chain.waiting.empty())
        if (const WindowView* first = host_.window_view(chain.waiting.front().window_label))
            gtk_window_set_transient_for(GTK_WINDOW(dialog), first->window);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.sign_in.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* who = gtk_label_new(texts_.who_asks(asker).c_str());
    gtk_label_set_xalign(GTK_LABEL(who), 0);
    gtk_label_set_line_wrap(GTK_LABEL(who), TRUE);
    gtk_box_pack_start(GTK_BOX(box), who, FALSE, FALSE, 0);
    if (refused_user) {
        GtkWidget* refused = gtk_label_new(texts_.not_accepted.c_str());
        gtk_label_set_xalign(GTK_LABEL(refused), 0);
        gtk_label_set_line_wrap(GTK_LABEL(refused), TRUE);
        gtk_style_context_add_class(gtk_widget_get_style_context(refused), GTK_STYLE_CLASS_ERROR);
        gtk_box_pack_start(GTK_BOX(box), refused, FALSE, FALSE, 0);
    }

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    const auto field = [grid](const std::string& name, int row) {
        GtkWidget* label = gtk_label_new(name.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 1);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_widget_set_hexpand(entry, TRUE);
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
        // A screen reader names the field after its label; the relation alone leaves it unnamed.
        atk_object_set_name(gtk_widget_get_accessible(entry), name.c_str());
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), entry, 1, row, 1, 1);
        return entry;
    };
    question->user = field(texts_.user, 0);
    question->password = field(texts_.password, 1);
    gtk_entry_set_visibility(GTK_ENTRY(question->password), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(question->password), GTK_INPUT_PURPOSE_PASSWORD);
    if (refused_user) gtk_entry_set_text(GTK_ENTRY(question->user), refused_user->c_str());
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
    if (chain.service_running) {
        question->remember = gtk_check_button_new_with_label(texts_.remember.c_str());
        // A pair kept before stays kept unless the user says otherwise.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(question->remember), chain.answer_is_kept);
        gtk_box_pack_start(GTK_BOX(box), question->remember, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);

    connect<void(GtkDialog*, gint)>(
        dialog, "response", [this, asker](GtkDialog*, gint response) { on_question_response(asker, response); });
    chain.question = std::move(question);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(chain.question->user);
    gtk_window_present(GTK_WINDOW(dialog));
}

void AuthenticationQuestions::on_question_response(const Asker& asker, gint response) {
    Chain& chain = chains_[asker];
    auto question = std::move(chain.question);
    if (!question) return;
    const bool accepted = response == GTK_RESPONSE_OK;
    std::optional<Credential> given;
    if (accepted) given.emplace(entry_text(question->user), entry_text(question->password));
    const bool remember = question->remember && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(question->remember));
    if (asker.kind == AskerKind::Proxy &&
        std::chrono::steady_clock::now() - question->shown >= requests_may_be_abandoned_after)
        session_spent_ = true;
    clear_entry(question->password);
    gtk_widget_destroy(question->dialog);
    // Cancelar, Escape and the close button alike.
    if (!given) {
        give_up(asker, chain);
        return;
    }
    offer(asker, std::move(*given), Source::Typed, remember);
}

void AuthenticationQuestions::offer(const Asker& asker, Credential credential, Source source, bool remember) {
    if (asker.kind != AskerKind::Proxy || texts_.proxy_trial_address.empty()) {
        accept(asker, std::move(credential), source, remember);
        return;
    }
    Chain& chain = chains_[asker];
    chain.trying = true;
    const auto tried = [handle = host_.handle(), host = &host_, asker, source, remember](Credential pair,
                                                                                         ProxyVerdict verdict) {
        (void)handle.queue([handle, host, asker, source, remember, pair = std::move(pair), verdict]() mutable {
            auto* questions = host->authentication_questions();
            if (!questions) return;
            questions->chains_[asker].trying = false;
            questions->tried(asker, std::move(pair), source, remember, verdict);
        });
    };
    try {
        std::thread([address = texts_.proxy_trial_address, asker, pair = credential, tried]() mutable {
            const ProxyVerdict verdict = try_proxy_credential(asker, address, pair, proxy_trial_limit);
            tried(std::move(pair), verdict);
        }).detach();
    } catch (const std::system_error& e) {
        log_failure("the proxy's answer was not tried", e.what());
        chain.trying = false;
        accept(asker, std::move(credential), source, remember);
    }
}

void AuthenticationQuestions::tried(const Asker& asker, Credential credential, Source source, bool remember,
                                    ProxyVerdict verdict) {
    if (verdict == ProxyVerdict::Accepted) chains_[asker].refusals_in_row = 0;
    if (verdict != ProxyVerdict::Refused) {
        accept(asker, std::move(credential), source, remember);
        return;
    }
    Chain& chain = chains_[asker];
    // The kept pair is replaced by the next answer, unless the user unticks the box.
    if (source == Source::Kept) chain.answer_is_kept = true;
    if (++chain.refusals_in_row >= refusals_before_giving_up) {
        give_up(asker, chain);
        return;
    }
    ask(asker, credential.user());
}

void AuthenticationQuestions::accept(const Asker& asker, Credential credential, Source source, bool remember) {
    Chain& chain = chains_[asker];
    answers_->keep(asker, credential);
    if (source == Source::Kept) {
        chain.answer_is_kept = true;
        answer_all(chain, credential);
        if (asker.kind == AskerKind::Proxy) renew_spent_session();
        return;
    }
    if (chain.service_running && (remember || chain.answer_is_kept)) {
        try {
            std::thread([store = store_, asker, credential, remember, label = texts_.kept_label(asker)] {
                if (!remember) {
                    store->forget(asker);
                    return;
                }
                if (auto stored = store->store(asker, credential, label); !stored)
                    log_failure("the secret service did not keep the user name and password",
                                stored.error().description);
            }).detach();
            chain.answer_is_kept = remember;
        } catch (const std::system_error& e) {
            log_failure("the secret service was not asked", e.what());
        }
    }
    answer_all(chain, credential);
    if (asker.kind == AskerKind::Proxy) renew_spent_session();
}

void AuthenticationQuestions::give_up(const Asker& asker, Chain& chain) {
    chain.refusals_in_row = 0;
    if (chain.question) gtk_widget_destroy(std::exchange(chain.question, {})->dialog);
    for (auto& waiting : std::exchange(chain.waiting, {})) {
        g_signal_handler_disconnect(waiting.request.get(), waiting.cancelled_handler);
        // Its load then fails as a lost connection does, not as one stopped on purpose.
        if (WindowView* window = host_.window_view(waiting.window_label)) window->authentication_given_up = true;
        webkit_authentication_request_cancel(waiting.request.get());
        if (asker.kind == AskerKind::Proxy) session_spent_ = true;
    }
    answers_->question_dropped(asker);
}

void AuthenticationQuestions::on_network_load() {
    // The retry after a question given up: the one moment the user wants the proxy asked again.
    if (session_spent_ && !any_open()) renew_spent_session();
}

bool AuthenticationQuestions::any_open() const {
    for (const auto& [asker, chain] : chains_)
        if (chain.question || chain.looking_up || chain.trying) return true;
    return false;
}

void AuthenticationQuestions::renew_spent_session() {
    if (!session_spent_) return;
    session_spent_ = false;
    if (!host_.renew_network_session())
        log_failure("the engine's network session was not renewed", "no network process found");
}

void attach_authentication(WindowView& window, SignalConnections& connections) {
    WindowHost* host = window.host;
    if (!host->authentication_questions()) return;
    connections.connect<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
        window.web_view, "authenticate",
        [&window, host](WebKitWebView*, WebKitAuthenticationRequest* request) -> gboolean {
            auto* questions = host->authentication_questions();
            return questions && questions->take(window, request) ? TRUE : FALSE;
        });
    connections.connect<void(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*)>(
        window.web_view, "resource-load-started",
        [host](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request) {
            const char* uri = webkit_uri_request_get_uri(request);
            if (!uri || (!g_str_has_prefix(uri, "https:") && !g_str_has_prefix(uri, "http:"))) return;
            if (auto* questions = host->authentication_questions()) questions->on_network_load();
        });
}

}  // namespace quillora::shell::gtk
