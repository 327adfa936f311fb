#include "quillora/shell/child_processes.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace quillora::shell {
namespace {

namespace fs = std::filesystem;

// The kernel marks a program file replaced on disk (a package upgrade while
// we run) this way; it is still the same program.
constexpr std::string_view replaced_suffix = " (deleted)";

bool runs(pid_t pid, std::string_view executable) {
    std::error_code error;
    // Unreadable once the process has ended, zombie or gone.
    std::string target = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error).string();
    if (error) return false;
    if (target.ends_with(replaced_suffix)) target.resize(target.size() - replaced_suffix.size());
    return fs::path(target).filename() == executable;
}

}  // namespace

std::optional<pid_t> find_child_running(pid_t parent, std::string_view executable) {
    std::error_code error;
    const fs::path tasks = fs::path("/proc") / std::to_string(parent) / "task";
    for (fs::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        std::ifstream children(it->path() / "children");
        long pid = 0;
        while (children >> pid)
            if (pid > 0 && runs(static_cast<pid_t>(pid), executable)) return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

}  // namespace quillora::shell
