#include "hresult_error.hpp"

#include <cstdio>
#include <string>

#include "text_encoding.hpp"

namespace quillora::shell::win32 {
namespace {

std::string system_words(DWORD code, HMODULE module) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) return {};
    std::wstring words(text, length);
    LocalFree(text);
    while (!words.empty() &&
           (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    return utf8_lenient(words);
}

Error described(std::string_view what, DWORD code, HMODULE module) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
    std::string words = system_words(code, module);
    std::string description(what);
    description += ": ";
    description += words.empty() ? std::string("error") : words;
    description += " (";
    description += number;
    description += ")";
    return Error{std::move(description)};
}

}  // namespace

Error hresult_error(std::string_view what, HRESULT result) {
    return described(what, static_cast<DWORD>(result), nullptr);
}

Error last_error(std::string_view what) {
    const DWORD code = GetLastError();
    return described(what, code, nullptr);
}

Error system_error(std::string_view what, DWORD code, HMODULE module) { return described(what, code, module); }

}  // namespace quillora::shell::win32
