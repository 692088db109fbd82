// A host that lets its edit manager go, without stop(), while a delegate
// message is being delivered on the library's main queue, then returns from
// main: the manager's tear-down (which draws, then releases GL) must be over
// when the host's release returns, not run later on the queue's thread while
// the process exits. Each run is a child process of this program, so that
// its exit (and what the sanitizers find there) is part of the test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ColourDocument.h"
#include "host/QZEditManager.h"
#include "host/QZEditOptions.h"
#include "host/internal/QZEditManagerAccess.h"
#include "platform/DisplayLinkClock.h"
#include "support/media/ScopedTempDir.h"

extern char** environ;

namespace Orvane {
namespace Test {
namespace {

const char kChildVariable[] = "ORVANE_RELEASE_CHILD";

// Shared by the delegate (on the queue's thread) and the exit handler. Never
// deleted: the queue's thread still waits on it while the process exits.
struct HeldMessage {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool exiting = false;
};
HeldMessage* gHeld = new HeldMessage;

// Lets a held message go once the process has begun to exit.
void releaseHeldMessage() {
    std::lock_guard<std::mutex> lock(gHeld->mutex);
    gHeld->exiting = true;
    gHeld->changed.notify_all();
}

// Holds the first frame report or renderFinished until the process exits.
class SlowDelegate : public QZEditManagerDelegate {
public:
    void playFrameIndex(int64_t) override { hold(); }
    void renderStarted() override {}
    void renderProgress(float) override {}
    void renderFinished(const std::string&) override { hold(); }

private:
    static void hold() {
        std::unique_lock<std::mutex> lock(gHeld->mutex);
        gHeld->entered = true;
        gHeld->changed.notify_all();
        gHeld->changed.wait_for(lock, std::chrono::seconds(60), [] { return gHeld->exiting; });
    }
};

// Runs only as a child of the test below, which names the message to hold
// in the environment.
TEST(QZEditManagerReleaseChild, ReleaseDuringAHeldMessageThenExit) {
    const char* held = std::getenv(kChildVariable);
    if (held == nullptr) {
        GTEST_SKIP() << "runs as a child process of QZEditManagerReleaseTest";
    }
    const std::string message = held;
    // Registered before the engine's own singletons are made, so it runs
    // after they are gone: the held message returns into a process tearing
    // itself down.
    std::atexit(releaseHeldMessage);

    ScopedTempDir dir("orvane-release");
    std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
    options->setWidth(32);
    options->setHeight(32);
    options->setFps(20);
    std::shared_ptr<QZEditManager> manager = QZEditManager::create(options);
    ASSERT_NE(manager, nullptr);
    auto clock = std::make_shared<Platform::ManualDisplayLinkClock>();
    QZEditManagerAccess::setDisplayLinkClock(*manager, clock);
    auto delegate = std::make_shared<SlowDelegate>();
    manager->setDelegate(delegate);
    ASSERT_TRUE(QZEditManagerAccess::loadDocument(
        *manager, colourDocument(dir, 32, 32, 20, {{Rgba8(255, 0, 0, 255), 0.2}})));

    if (message == "frame") {
        ASSERT_TRUE(manager->start());
        clock->advance(1);
    } else {
        ASSERT_EQ(message, "renderFinished");
        ASSERT_TRUE(manager->startRender());
    }
    {
        std::unique_lock<std::mutex> lock(gHeld->mutex);
        ASSERT_TRUE(gHeld->changed.wait_for(lock, std::chrono::seconds(60), [] { return gHeld->entered; }))
            << "no " << message << " message came";
    }
    std::weak_ptr<QZEditManager> watched = manager;
    manager.reset();
    EXPECT_TRUE(watched.expired()) << "the message being delivered keeps the manager alive; it tears down "
                                      "on the queue's thread after the host has let it go";
    // The test and main return while the message is still held.
}

// Runs the child for one held message; "" when it exited 0, else what went
// wrong and its output.
std::string runChild(const std::string& message, const std::string& outputPath) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The child runs its one test, whatever shard the parent is.
        if (text.rfind("GTEST_", 0) == 0 || text.rfind(kChildVariable, 0) == 0) {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back(std::string(kChildVariable) + "=" + message);
    std::vector<std::string> arguments = {"/proc/self/exe",
                                          "--gtest_filter=QZEditManagerReleaseChild.ReleaseDuringAHeldMessageThenExit"};
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (std::string& s : strings) {
            out.push_back(&s[0]);
        }
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::string("cannot start the child: ") + std::strerror(spawned);
    }
    // Sanitizer builds on a loaded machine start slowly; a hang is far longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    std::string outcome;
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                outcome = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                              : "exit status " + std::to_string(WEXITSTATUS(status));
            }
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            outcome = "hung at exit (killed after 120 s)";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (outcome.empty()) {
        return outcome;
    }
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    return message + ": " + outcome + "\n" + text.str();
}

// Ten runs of the child for one held message, a few at a time; each must
// exit 0, in time.
void expectCleanRuns(const char* message) {
    ScopedTempDir dir("orvane-release-runs");
    ASSERT_FALSE(dir.path().empty());
    constexpr int kRuns = 10;
    constexpr int kAtOnce = 4;
    std::vector<std::string> failures(kRuns);
    for (int first = 0; first < kRuns; first += kAtOnce) {
        std::vector<std::thread> runs;
        for (int run = first; run < first + kAtOnce && run < kRuns; ++run) {
            runs.emplace_back([&, run] {
                failures[run] = runChild(message, dir.file("child" + std::to_string(run) + ".txt"));
            });
        }
        for (std::thread& thread : runs) {
            thread.join();
        }
    }
    for (int run = 0; run < kRuns; ++run) {
        EXPECT_EQ(failures[run], "") << "run " << run;
    }
}

TEST(QZEditManagerReleaseTest, ReleasedDuringAFrameReportTearsDownBeforeTheHostExits) {
    expectCleanRuns("frame");
}

TEST(QZEditManagerReleaseTest, ReleasedDuringRenderFinishedTearsDownBeforeTheHostExits) {
    expectCleanRuns("renderFinished");
}

} // namespace
} // namespace Test
} // namespace Orvane
