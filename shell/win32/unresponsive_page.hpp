#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>

#include "attached_view.hpp"
#include "event_registration.hpp"
#include "facilities.hpp"
#include "quillora/shell/application.hpp"

namespace quillora::shell::win32 {

// How long a "wait" holds: the runtime reports a page that does not answer
// again every few seconds, and the user is asked again only after another
// spell of it.
inline constexpr std::chrono::seconds ask_again_after{5};

enum class HungPageStep { Ask, AlreadyAsked, Waiting };

// What a report of a page that does not answer brings: a question, unless one
// is open or the user chose to wait a moment ago.
HungPageStep decide_hung_page(bool question_open, std::optional<std::chrono::steady_clock::time_point> waited_at,
                              std::chrono::steady_clock::time_point now);

// What the window does when the user asks for the page again.
class UnresponsivePageActions {
public:
    virtual ~UnresponsivePageActions() = default;
    // Ends the page's renderer and loads the window's page again.
    virtual void reload_hung_page() = 0;
};

// The window's question when its page stops answering: "wait" (the default) or
// "reload"; a page that answers again closes it by itself.
class UnresponsivePage {
public:
    static Result<std::unique_ptr<UnresponsivePage>> attach(const AttachedView& view,
                                                            const UnresponsivePageQuestion& question, HWND owner,
                                                            MainThreadPost post, UnresponsivePageActions& actions);
    UnresponsivePage(const UnresponsivePage&) = delete;
    UnresponsivePage& operator=(const UnresponsivePage&) = delete;
    // An open question is closed: its page goes with the view.
    ~UnresponsivePage();

    class Question;
    enum class Answer { Wait, Reload, PageAnswered };

private:
    UnresponsivePage(const AttachedView& view, const UnresponsivePageQuestion& question, HWND owner,
                     MainThreadPost post, UnresponsivePageActions& actions);
    void failed(ICoreWebView2ProcessFailedEventArgs* args);
    void probe();
    void page_answers();
    void answered(Answer answer);

    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    const UnresponsivePageQuestion& question_;
    HWND owner_;
    MainThreadPost post_;
    UnresponsivePageActions& actions_;
    std::shared_ptr<Question> open_;
    std::optional<std::chrono::steady_clock::time_point> waited_at_;
    bool probing_ = false;
    // Tells a probe's completion or an answer that arrives after this part has gone.
    std::shared_ptr<UnresponsivePage*> self_ = std::make_shared<UnresponsivePage*>(this);
    EventRegistration failed_;
};

}  // namespace quillora::shell::win32
