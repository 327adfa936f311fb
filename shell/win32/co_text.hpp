#pragma once

// Strings the runtime hands out are ours to free with CoTaskMemFree.

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <optional>
#include <string>

#include "text_encoding.hpp"

namespace quillora::shell::win32 {

class CoText {
public:
    CoText() = default;
    CoText(const CoText&) = delete;
    CoText& operator=(const CoText&) = delete;
    ~CoText() { CoTaskMemFree(text_); }

    LPWSTR* out() {
        CoTaskMemFree(text_);
        text_ = nullptr;
        return &text_;
    }
    const wchar_t* get() const { return text_; }
    std::wstring wide() const { return text_ ? std::wstring(text_) : std::wstring(); }
    std::string utf8() const { return text_ ? utf8_lenient(text_) : std::string(); }

private:
    LPWSTR text_ = nullptr;
};

// A CoTaskMemAlloc'ed copy, as the runtime expects of a getter.
inline LPWSTR co_copy(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

}  // namespace quillora::shell::win32
