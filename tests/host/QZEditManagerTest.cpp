// The edit manager's lifecycle: start-up on its task thread, what create
// refuses, tear-down, and where GL is called.

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "EditManagerFixture.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "gpu/GLContextPool.h"
#include "support/LogCapture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Test;

namespace {

// Checks the edit manager from creation to tear-down by what shows outside it: its play state, its
// engine, the GL context pool and the thread that made the GL calls. The helpers run a lambda on
// the manager's task thread to learn that thread's id and its current GL context. A test that ends
// the manager reads the context first, while the thread still runs, then looks for the same
// pointer in the pool's working and idle lists. The remaining tests cover calls made from the task
// thread itself and an edit without its audio manager.
class QZEditManagerTest : public EditManagerFixture {
protected:
    // The lambda fills a local through a reference, so this relies on performOnTaskThread
    // returning after the lambda has run.
    std::thread::id taskThread() {
        std::thread::id id;
        QZEditManagerAccess::performOnTaskThread(*manager, [&id] { id = std::this_thread::get_id(); });
        return id;
    }
    // A current GL context belongs to one thread, so the question has to be asked on the task
    // thread; asked here it would tell of the test's own thread.
    void* taskContext() {
        void* context = nullptr;
        QZEditManagerAccess::performOnTaskThread(*manager,
                                                 [&context] { context = Orvane::Core::GLContextGetCurrentContext(); });
        return context;
    }
    static bool contains(const std::vector<void*>& list, void* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
};

TEST_F(QZEditManagerTest, CreateLeavesTheEngineStandingOnANamedTaskThread) {
    std::shared_ptr<QZEditOptions> made = options(1080, 1920, 25);
    // Scale is a percentage: 1080 x 50 / 100 gives the 540 checked below, and 1920 gives 960.
    made->setScale(50);
    manager = QZEditManager::create(made);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(engine(), nullptr);
    EXPECT_TRUE(manager->isStop());
    EXPECT_FALSE(manager->isPlay());
    EXPECT_EQ(manager->options(), made);
    // The engine draws at the scaled size; the view keeps the edit's.
    EXPECT_EQ(engine()->options().width(true), 540);
    EXPECT_EQ(engine()->options().height(true), 960);
    EXPECT_EQ(engine()->fps(), 25);
    EXPECT_EQ(manager->getPlayerView()->frame(), QZRect::make(0, 0, 1080, 1920));
    EXPECT_DOUBLE_EQ(manager->getPlayerView()->contentScale(), 1.0);

    EXPECT_STREQ(QZEditManager::kTaskThreadName, "com.qz.videoEdit.task");
    char name[32] = {0};
    std::thread::id id;
    QZEditManagerAccess::performOnTaskThread(*manager, [&] {
        // Linux keeps 15 characters of a thread name plus the terminator, so the full name checked
        // above comes back cut to "com.qz.videoEdi".
        pthread_getname_np(pthread_self(), name, sizeof(name));
        id = std::this_thread::get_id();
    });
    EXPECT_STREQ(name, "com.qz.videoEdi");
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_NE(taskContext(), nullptr);
}

TEST_F(QZEditManagerTest, CreateRefusesOptionsItCannotPlayWithoutTakingAContext) {
    struct Case {
        const char* what;
        int width;
        int height;
        int fps;
    };
    const Case cases[] = {
        {"rate 0", 64, 64, 0},     {"negative rate", 64, 64, -5}, {"rate 1001", 64, 64, 1001},
        {"negative width", -1, 64, 20}, {"negative height", 64, -1, 20},
    };
    // Counted before the refusals: a create that took a context and then failed without returning
    // it would leave the count higher.
    const size_t working = Orvane::Core::GLContextPool::shared()->workingContexts().size();
    for (const Case& c : cases) {
        // A fresh capture per row, so an error logged for an earlier row cannot satisfy this one.
        LogCapture log;
        EXPECT_EQ(QZEditManager::create(options(c.width, c.height, c.fps)), nullptr) << c.what;
        EXPECT_NE(log.stop().find("[ERROR] [QZJWSdk] QZEditManager:"), std::string::npos) << c.what;
        EXPECT_EQ(Orvane::Core::GLContextPool::shared()->workingContexts().size(), working) << c.what;
    }
    LogCapture log;
    EXPECT_EQ(QZEditManager::create(nullptr), nullptr);
    EXPECT_NE(log.stop().find("[ERROR] [QZJWSdk]"), std::string::npos);
    // The bounds themselves are playable.
    EXPECT_NE(QZEditManager::create(options(0, 0, 1000)), nullptr);
}

TEST_F(QZEditManagerTest, EveryGLCallFromCreateToStopIsOnTheTaskThread) {
    // Started before openRgb, so the GL calls made while the manager is created are recorded as
    // well.
    ScopedGLRecording recording;
    openRgb(options());
    const std::thread::id task = taskThread();
    ASSERT_TRUE(manager->start());
    for (int i = 0; i < 10; ++i) {
        // The edit ends after three frames: later ticks start it again.
        if (!manager->isPlay()) {
            ASSERT_TRUE(manager->start());
        }
        ASSERT_TRUE(tick()) << i;
    }
    EXPECT_TRUE(manager->seek(0.06f));
    // Stopped before the calls are read, so that the tear-down's deletions are among them.
    EXPECT_TRUE(manager->stop());

    const std::vector<GLCall> calls = recording->calls();
    // These three counts show that set-up, drawing and tear-down were all recorded; with an empty
    // recording the check for strays would pass without testing anything.
    EXPECT_GT(recording->count("glRenderbufferStorage"), 0u);
    EXPECT_GT(recording->count("glDrawArrays"), 0u);
    EXPECT_GT(recording->count("glDeleteFramebuffers"), 0u);
    std::set<std::string> strays;
    for (const GLCall& call : calls) {
        if (call.thread != task) {
            strays.insert(call.name);
        }
    }
    // The message is built only when the expectation fails, so begin() is not dereferenced on an
    // empty set.
    EXPECT_TRUE(strays.empty()) << "called off the task thread: " << *strays.begin();
}

TEST_F(QZEditManagerTest, StopIsFinal) {
    openRgb();
    void* context = taskContext();
    ASSERT_TRUE(manager->start());
    EXPECT_FALSE(manager->isStop());
    EXPECT_TRUE(manager->stop());
    EXPECT_TRUE(manager->isStop());
    EXPECT_FALSE(manager->isPlay());
    EXPECT_EQ(engine(), nullptr);
    // After a stop, start and seek are refused, while pause and a second stop still report success
    // because there is nothing left to do.
    EXPECT_FALSE(manager->start());
    EXPECT_FALSE(manager->seek(0.0f));
    EXPECT_TRUE(manager->pause());
    EXPECT_TRUE(manager->stop());
    EXPECT_TRUE(contains(Orvane::Core::GLContextPool::shared()->idleContexts(), context));
    EXPECT_FALSE(contains(Orvane::Core::GLContextPool::shared()->workingContexts(), context));
}

TEST_F(QZEditManagerTest, ANeverStartedManagerGivesItsContextBackWhenDestroyed) {
    manager = QZEditManager::create(options());
    ASSERT_NE(manager, nullptr);
    void* context = taskContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(contains(Orvane::Core::GLContextPool::shared()->workingContexts(), context));
    // No stop comes first: dropping the manager must by itself move the context from the working
    // list to the idle one.
    manager.reset();
    EXPECT_TRUE(contains(Orvane::Core::GLContextPool::shared()->idleContexts(), context));
    EXPECT_FALSE(contains(Orvane::Core::GLContextPool::shared()->workingContexts(), context));
}

TEST_F(QZEditManagerTest, CallsFromATaskOnTheTaskThreadReturn) {
    openRgb();
    QZEditManager& m = *manager;
    bool seeked = false;
    // These calls already run on the task thread. If they queued work to that thread and waited
    // for it, they would wait for themselves and the test would hang.
    QZEditManagerAccess::performOnTaskThread(m, [&] {
        seeked = m.seek(0.11f);
        m.pause();
    });
    EXPECT_TRUE(seeked);
    EXPECT_TRUE(shown().near(kBlue, 2)) << shown();
    QZEditManagerAccess::performOnTaskThread(m, [&] { m.stop(); });
    EXPECT_EQ(engine(), nullptr);
}

TEST_F(QZEditManagerTest, AManagerDestroyedOnItsOwnTaskThreadLetsTheThreadGo) {
    manager = QZEditManager::create(options());
    ASSERT_NE(manager, nullptr);
    void* context = taskContext();
    QZEditManager& m = *manager;
    // The last reference goes away on the thread the manager owns, and a thread cannot join
    // itself, so tear-down has to end without waiting for its own thread. The call goes through m
    // because the manager member is null by the time it returns.
    QZEditManagerAccess::performOnTaskThread(m, [this] { manager.reset(); });
    EXPECT_EQ(manager, nullptr);
    EXPECT_TRUE(contains(Orvane::Core::GLContextPool::shared()->idleContexts(), context));
}

TEST_F(QZEditManagerTest, WithoutTheAudioManagerThePreviewIsSilentButPlays) {
    std::shared_ptr<QZEditOptions> made = options();
    made->setEnableAudioManager(false);
    openRgb(made);
    EXPECT_EQ(engine()->audioManager(), nullptr);
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(tick());
    EXPECT_TRUE(manager->seek(0.06f));
    EXPECT_TRUE(manager->isPlay());
    manager->pause();
    // Seeking while paused must still draw, which the blue picture below proves.
    EXPECT_TRUE(manager->seek(0.11f));
    EXPECT_TRUE(shown().near(kBlue, 2)) << shown();
    EXPECT_TRUE(manager->stop());
}

} // namespace
