#pragma once

// One running instance per logon session: a named mutex says whether this
// start is the program, and a message-only window of the program's takes a
// later start's hand-over through WM_COPYDATA.

#include <windows.h>

#include <functional>
#include <string>

#include "quillora/shell/handover.hpp"
#include "quillora/shell/result.hpp"

namespace quillora::shell::win32 {

enum class InstanceClaim {
    Primary,     // this start is the program; later starts hand over to it
    HandedOver,  // another instance runs and has been given this start
};

class InstanceGuard {
public:
    using Received = std::function<void(Handover)>;
    InstanceGuard(std::string application_id, HINSTANCE instance)
        : id_(std::move(application_id)), instance_(instance) {}
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Received runs on this thread, from its message loop, for each later start.
    Result<InstanceClaim> claim(const Handover& this_start, Received received);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    Result<void> make_window();

    std::string id_;
    HINSTANCE instance_;
    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
    Received received_;
};

// This process's working directory and arguments, as a later start hands them over.
Handover this_process_start();

}  // namespace quillora::shell::win32
