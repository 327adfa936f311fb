#include "quillora/shell/child_processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace quillora::shell;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr const char* helper_name = "WebKitNetworkProcess";

// A real program under the helper's file name: a copy of sleep.
class ChildProcesses : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("quillora-children-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        helper_ = folder_ / helper_name;
        fs::copy_file(sleep_program(), helper_);
    }
    void TearDown() override {
        for (const pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder_);
    }
    static fs::path sleep_program() { return fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep"; }

    pid_t start(const std::vector<std::string>& command) {
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        started_.push_back(pid);
        return pid;
    }
    // posix_spawn returns before the exec has happened.
    static void wait_until_running(pid_t pid, const fs::path& program) {
        std::error_code error;
        for (int i = 0; i < 500; ++i) {
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "pid " << pid << " never ran " << program;
    }

    fs::path folder_;
    fs::path helper_;
    std::vector<pid_t> started_;
};

TEST_F(ChildProcesses, TheChildRunningTheProgramIsFoundAndOthersAreNot) {
    const pid_t other = start({sleep_program().string(), "30"});
    wait_until_running(other, sleep_program());
    EXPECT_EQ(find_child_running(::getpid(), helper_name), std::nullopt);
    const pid_t helper = start({helper_.string(), "30"});
    wait_until_running(helper, helper_);
    EXPECT_EQ(find_child_running(::getpid(), helper_name), helper);
    EXPECT_EQ(find_child_running(::getpid(), "WebKitNetworkProces"), std::nullopt);
    EXPECT_EQ(find_child_running(::getpid(), ""), std::nullopt);
}

TEST_F(ChildProcesses, AChildStartedByAnotherThreadIsFound) {
    std::promise<pid_t> started;
    std::promise<void> checked;
    std::thread starter([&] {
        const pid_t pid = start({helper_.string(), "30"});
        wait_until_running(pid, helper_);
        started.set_value(pid);
        checked.get_future().wait();
    });
    const pid_t helper = started.get_future().get();
    EXPECT_EQ(find_child_running(::getpid(), helper_name), helper);
    checked.set_value();
    starter.join();
}

TEST_F(ChildProcesses, AGrandchildIsNotAChild) {
    // Built up piece by piece: GCC 12 at -O3 takes "'" + string for an overlapping copy.
    std::string command = "'";
    command += helper_.string();
    command += "' 30 & wait";
    const pid_t shell = start({"/bin/sh", "-c", command});
    for (int i = 0; i < 500 && !find_child_running(shell, helper_name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(find_child_running(shell, helper_name));
    EXPECT_EQ(find_child_running(::getpid(), helper_name), std::nullopt);
    ::kill(*find_child_running(shell, helper_name), SIGKILL);
}

TEST_F(ChildProcesses, AChildThatHasEndedButIsNotReapedIsNotFound) {
    const pid_t helper = start({helper_.string(), "30"});
    wait_until_running(helper, helper_);
    ::kill(helper, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(helper), &info, WEXITED | WNOWAIT), 0);  // a zombie now
    EXPECT_EQ(find_child_running(::getpid(), helper_name), std::nullopt);
}

TEST_F(ChildProcesses, AProgramFileReplacedOnDiskStillCounts) {
    const pid_t helper = start({helper_.string(), "30"});
    wait_until_running(helper, helper_);
    fs::remove(helper_);
    EXPECT_EQ(find_child_running(::getpid(), helper_name), helper);
}

TEST(ChildProcessesOf, AProcessThatDoesNotExistHasNone) {
    EXPECT_EQ(find_child_running(-1, helper_name), std::nullopt);
    EXPECT_EQ(find_child_running(0x3fffffff, helper_name), std::nullopt);
}

}  // namespace
