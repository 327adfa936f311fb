#pragma once

#include <windows.h>

namespace quillora::shell::win32 {

// A part of a window sees each of the window's messages first. True: it has
// answered the message, with result; false: the window goes on with it.
class WindowPart {
public:
    virtual ~WindowPart() = default;
    virtual bool window_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;
};

}  // namespace quillora::shell::win32
