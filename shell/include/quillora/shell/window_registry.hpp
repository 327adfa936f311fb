#pragma once

// The windows a backend owns, by label: what both backends check before a
// window is made, and how they find and let go of one.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quillora/shell/application.hpp"
#include "quillora/shell/result.hpp"
#include "quillora/shell/shell_texts.hpp"

namespace quillora::shell {

template <class Window>
class WindowRegistry {
public:
    // None when a window of that label may be made; else why not, in the page's words.
    std::optional<Error> refusal(const WindowSpec& window_spec) const {
        if (window_spec.label.empty()) return Error{std::string(texts::window_needs_label)};
        if (find(window_spec.label)) return Error{texts::window_already_open(window_spec.label)};
        return std::nullopt;
    }

    Window* find(std::string_view label) const {
        const auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    template <class Test>
    Window* find_if(Test&& test) const {
        for (const auto& [label, window] : windows_)
            if (test(*window)) return window.get();
        return nullptr;
    }

    Window& add(std::string label, std::unique_ptr<Window> window) {
        return *windows_.insert_or_assign(std::move(label), std::move(window)).first->second;
    }

    // The window under that label, if it is this one, given back to the caller.
    std::unique_ptr<Window> take(std::string_view label, const Window* expected = nullptr) {
        const auto it = windows_.find(label);
        if (it == windows_.end() || (expected && it->second.get() != expected)) return nullptr;
        auto window = std::move(it->second);
        windows_.erase(it);
        return window;
    }

    template <class Act>
    void each(Act&& act) const {
        for (const auto& [label, window] : windows_) act(*window);
    }

    bool empty() const { return windows_.empty(); }
    void clear() { windows_.clear(); }

private:
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace quillora::shell
