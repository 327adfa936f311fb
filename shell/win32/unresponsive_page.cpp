#include "unresponsive_page.hpp"

#include <commctrl.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "com_handler.hpp"
#include "task_dialog.hpp"
#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

constexpr int wait_button = 1001;
constexpr int reload_button = 1002;

}  // namespace

HungPageStep decide_hung_page(bool question_open, std::optional<std::chrono::steady_clock::time_point> waited_at,
                              std::chrono::steady_clock::time_point now) {
    if (question_open) return HungPageStep::AlreadyAsked;
    if (waited_at && now - *waited_at < ask_again_after) return HungPageStep::Waiting;
    return HungPageStep::Ask;
}

// One question on screen, on a thread of its own: a task dialog runs its own
// loop until answered, and the main thread's other windows and the runtime's
// events must go on meanwhile. Owned by the window, it disables that window alone.
class UnresponsivePage::Question {
public:
    static std::shared_ptr<Question> ask(const UnresponsivePageQuestion& texts, HWND owner, MainThreadPost post,
                                         std::weak_ptr<UnresponsivePage*> part) {
        auto question = std::make_shared<Question>();
        std::thread([question, owner, post = std::move(post), part = std::move(part),
                     title = utf16_lenient(texts.title), message = utf16_lenient(texts.message),
                     detail = utf16_lenient(texts.detail), wait = utf16_lenient(texts.wait_label),
                     reload = utf16_lenient(texts.reload_label)] {
            const TASKDIALOG_BUTTON buttons[] = {{wait_button, wait.c_str()}, {reload_button, reload.c_str()}};
            // Escape and the close box wait, as the default does.
            const int pressed = win32::ask({.owner = owner,
                                            .title = title.c_str(),
                                            .icon = TD_WARNING_ICON,
                                            .instruction = message.c_str(),
                                            .content = detail.c_str(),
                                            .buttons = buttons,
                                            .default_button = wait_button,
                                            .callback = &Question::callback,
                                            .callback_data = reinterpret_cast<LONG_PTR>(question.get())},
                                           wait_button);
            question->finished(pressed == reload_button ? Answer::Reload : Answer::Wait, post, part);
        }).detach();
        return question;
    }

    // The page answers again, or the view goes: the question ends as waiting would.
    void close() {
        std::lock_guard lock(mutex_);
        closing_ = true;
        if (dialog_) PostMessageW(dialog_, TDM_CLICK_BUTTON, wait_button, 0);
    }

    // The part has gone: nothing is told of the answer.
    void forget() {
        std::lock_guard lock(mutex_);
        forgotten_ = true;
    }

private:
    static HRESULT CALLBACK callback(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
        auto* self = reinterpret_cast<Question*>(data);
        std::lock_guard lock(self->mutex_);
        if (notification == TDN_CREATED) {
            self->dialog_ = dialog;
            // Closed before it was on screen.
            if (self->closing_) PostMessageW(dialog, TDM_CLICK_BUTTON, wait_button, 0);
        } else if (notification == TDN_DESTROYED) {
            self->dialog_ = nullptr;
        }
        return S_OK;
    }

    void finished(Answer answer, const MainThreadPost& post, const std::weak_ptr<UnresponsivePage*>& part) {
        // Under the lock: a part that forgets meanwhile waits until this is posted,
        // and the application outlives its windows' parts.
        std::lock_guard lock(mutex_);
        if (forgotten_ || !post) return;
        if (closing_) answer = Answer::PageAnswered;
        (void)post([part, answer] {
            if (const auto self = part.lock()) (*self)->answered(answer);
        });
    }

    std::mutex mutex_;
    HWND dialog_ = nullptr;
    bool closing_ = false;
    bool forgotten_ = false;
};

UnresponsivePage::UnresponsivePage(const AttachedView& view, const UnresponsivePageQuestion& question, HWND owner,
                                   MainThreadPost post, UnresponsivePageActions& actions)
    : view_(view.view), question_(question), owner_(owner), post_(std::move(post)), actions_(actions) {}

UnresponsivePage::~UnresponsivePage() {
    failed_.release();
    if (open_) {
        open_->forget();
        open_->close();
    }
}

Result<std::unique_ptr<UnresponsivePage>> UnresponsivePage::attach(const AttachedView& view,
                                                                   const UnresponsivePageQuestion& question, HWND owner,
                                                                   MainThreadPost post,
                                                                   UnresponsivePageActions& actions) {
    std::unique_ptr<UnresponsivePage> part(new UnresponsivePage(view, question, owner, std::move(post), actions));
    if (auto subscribed =
            subscribe(part->failed_, view.view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                      part.get(), &UnresponsivePage::failed, "ProcessFailed");
        !subscribed)
        return subscribed.error();
    return part;
}

// "The ProcessFailed event will continue to be raised every few seconds until the
// renderer process has become responsive again ... the application might show UI for
// the user to decide to keep waiting or reload the page"
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2processfailedkind).
// The question runs its loop on a thread of its own: a handler must not run one
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#add_processfailed).
void UnresponsivePage::failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind)) ||
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
        return;
    probe();
    if (decide_hung_page(open_ != nullptr, waited_at_, std::chrono::steady_clock::now()) != HungPageStep::Ask) return;
    waited_at_.reset();
    open_ = Question::ask(question_, owner_, post_, self_);
}

// The runtime says nothing when the page answers again; it only stops reporting.
// A script's completion is the renderer answering: it runs none while it hangs.
void UnresponsivePage::probe() {
    if (probing_) return;
    auto completed = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
        [part = std::weak_ptr<UnresponsivePage*>(self_)](HRESULT result, LPCWSTR) -> HRESULT {
            const auto self = part.lock();
            if (!self) return S_OK;
            (*self)->probing_ = false;
            if (SUCCEEDED(result)) (*self)->page_answers();
            return S_OK;
        });
    probing_ = SUCCEEDED(view_->ExecuteScript(L"0", completed.Get()));
}

void UnresponsivePage::page_answers() {
    waited_at_.reset();
    if (open_) open_->close();
}

void UnresponsivePage::answered(Answer answer) {
    open_.reset();
    switch (answer) {
        case Answer::Wait: waited_at_ = std::chrono::steady_clock::now(); return;
        case Answer::Reload: actions_.reload_hung_page(); return;
        case Answer::PageAnswered: return;
    }
}

}  // namespace quillora::shell::win32
