// Preview: display-link ticks, frame reports, the end of the edit, and
// seeks, on a manual clock with red, green and blue frames at 20 fps.

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>

#include "EditManagerFixture.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "platform/DisplayLink.h"

using namespace Orvane::Test;

namespace {

using QZEditManagerPreviewTest = EditManagerFixture;

// Presents like a capture, but holds the task thread inside a present while
// the latch is shut.
class LatchPresenter : public Orvane::Platform::CapturePresenter {
public:
    // Clearing mHeld makes waitUntilHeld() wait for a present that begins after this call; a flag
    // left over from an earlier hold would let it return at once.
    void shut() {
        std::lock_guard<std::mutex> lock(mMutex);
        mShut = true;
        mHeld = false;
    }
    // The lock is dropped before the notify, so the woken present() can take the mutex straight
    // away.
    void open() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mShut = false;
        }
        mChanged.notify_all();
    }
    // Answers false after ten seconds, so a present that never begins fails the test instead of
    // hanging it.
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mHeld; });
    }
    // Announces the hold and then waits. The wait gives up mMutex, so open() can get in to end it.
    // With the latch open, mHeld becomes false and the wait falls through.
    void present(const uint8_t* rgba, int width, int height) override {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mHeld = mShut;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return !mShut; });
        }
        // Runs outside the mutex and only once the latch is open, so a held frame has not reached
        // the capture yet.
        CapturePresenter::present(rgba, width, height);
    }

private:
    // Guards both flags.
    std::mutex mMutex;
    // Serves two different waits, for mHeld and for the latch to open, so wakers use notify_all
    // and each waiter tests its own flag.
    std::condition_variable mChanged;
    bool mShut = false;
    bool mHeld = false;
};

TEST_F(QZEditManagerPreviewTest, PlaysEachFrameOnceReportsOnTheDrainingThreadAndStopsOnTheLast) {
    openRgb();
    ASSERT_TRUE(manager->start());
    EXPECT_TRUE(manager->isPlay());
    EXPECT_FALSE(manager->isStop());
    const Rgba8 expected[] = {kRed, kGreen, kBlue};
    for (const Rgba8& colour : expected) {
        ASSERT_TRUE(tick());
        EXPECT_TRUE(shown().near(colour, 2)) << shown();
    }
    // Read before the queue is drained: it is drawing the last frame that ends play, not
    // delivering its report.
    EXPECT_FALSE(manager->isPlay());
    // Reports wait for the host's queue.
    EXPECT_TRUE(delegate->frames().empty());
    queue->drain();
    EXPECT_EQ(delegate->frames(), (std::vector<int64_t>{0, 1, 2}));
    // The reports must have run inside the drain() call above, on this thread, and not on the
    // thread that drew the frames.
    for (std::thread::id id : delegate->threads()) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    // Paused: a period passes and nothing is drawn.
    const uint64_t presents = capture->presentCount();
    clock->advance(3);
    // Waits for a present that must not come, so a passing run spends the full 200 ms here.
    EXPECT_FALSE(capture->waitForPresentCount(presents + 1, std::chrono::milliseconds(200)));
    EXPECT_TRUE(shown().near(kBlue, 2));
}

TEST_F(QZEditManagerPreviewTest, StartAtTheEndRewindsPictureAndSound) {
    openRgb();
    // 0.11 s at 20 fps is 2.2, cut to frame 2, the last of the three, so start() finds the edit at
    // its end.
    ASSERT_TRUE(manager->seek(0.11f));
    ASSERT_NE(engine()->audioManager(), nullptr);
    ASSERT_TRUE(manager->start());
    // Checked before any tick: start() itself rewinds, and the first tick then draws frame 0.
    EXPECT_EQ(engine()->currentFrame(), 0);
    EXPECT_NEAR(engine()->audioManager()->currentTime(), 0.0, 1e-4);
    ASSERT_TRUE(tick());
    EXPECT_TRUE(shown().near(kRed, 2)) << shown();
    queue->drain();
    EXPECT_EQ(delegate->frames(), (std::vector<int64_t>{0}));
}

TEST_F(QZEditManagerPreviewTest, StartWhilePlayingKeepsTheOneDisplayLink) {
    openRgb();
    ASSERT_TRUE(manager->start());
    // Kept only to compare addresses; the manager owns the link.
    const Orvane::Platform::DisplayLink* link = QZEditManagerAccess::displayLink(*manager);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(manager->start());
    EXPECT_EQ(QZEditManagerAccess::displayLink(*manager), link);
    ASSERT_TRUE(tick());
    // A pause keeps the link too, and the next start() goes on from frame 1 instead of rewinding,
    // as the reports 0 and 1 show.
    manager->pause();
    ASSERT_TRUE(manager->start());
    EXPECT_EQ(QZEditManagerAccess::displayLink(*manager), link);
    ASSERT_TRUE(tick());
    queue->drain();
    EXPECT_EQ(delegate->frames(), (std::vector<int64_t>{0, 1}));
}

TEST_F(QZEditManagerPreviewTest, PeriodsPassingWhileTheThreadIsBusyGiveOneTick) {
    openRgb();
    ASSERT_TRUE(manager->start());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    // The task is handed over from a second thread, which leaves this one free to move the clock
    // while the task thread is stuck in the wait.
    std::thread blocker([&] {
        QZEditManagerAccess::performOnTaskThread(*manager, [&] {
            busy.set_value();
            released.wait();
        });
    });
    // Without this wait the periods could pass before the task thread is occupied, and more than
    // one tick could be drawn.
    busy.get_future().wait();
    const uint64_t presents = capture->presentCount();
    clock->advance(10);
    release.set_value();
    blocker.join();
    ASSERT_TRUE(capture->waitForPresentCount(presents + 1, std::chrono::seconds(10)));
    EXPECT_FALSE(capture->waitForPresentCount(presents + 2, std::chrono::milliseconds(200)));
    // An empty task sent through the task thread after the tick, so the report of the frame just
    // drawn is in the queue before the drain.
    QZEditManagerAccess::performOnTaskThread(*manager, [] {});
    queue->drain();
    EXPECT_EQ(delegate->frames(), (std::vector<int64_t>{0}));
    // The link counts the ten missed periods as one queued tick.
    EXPECT_EQ(QZEditManagerAccess::displayLink(*manager)->queuedTicks(), 1u);
}

TEST_F(QZEditManagerPreviewTest, ADelegateReleasedWhileReportsWaitGetsNone) {
    // The counter lives outside the delegate, so it can still be read after the delegate is
    // destroyed.
    struct Counting : RecordingEditDelegate {
        explicit Counting(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
        void playFrameIndex(int64_t) override { ++*count; }
        std::shared_ptr<std::atomic<int>> count;
    };
    openRgb();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto counting = std::make_shared<Counting>(count);
    manager->setDelegate(counting);
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());
    EXPECT_EQ(queue->pendingCount(), 2u);
    // Drops the last owning reference: the manager does not keep its delegate alive, and the two
    // waiting reports must find it gone when they run.
    counting.reset();
    EXPECT_EQ(manager->delegate(), nullptr);
    queue->drain();
    EXPECT_EQ(count->load(), 0);
}

TEST_F(QZEditManagerPreviewTest, SeekWhilePausedReturnsWithTheFrameOnTheView) {
    openRgb();
    const uint64_t presents = capture->presentCount();
    EXPECT_TRUE(manager->seek(0.06f));
    // Compared without a wait, so the frame must be drawn before seek() returns. 0.06 s is 1.2
    // frames, cut to frame 1, green.
    EXPECT_EQ(capture->presentCount(), presents + 1);
    EXPECT_TRUE(shown().near(kGreen, 2)) << shown();
    EXPECT_FALSE(manager->isPlay());
    // The sound stands at the time asked for, 0.06 s, not at the start of the frame, 0.05 s.
    EXPECT_NEAR(engine()->audioManager()->currentTime(), 0.06, 1e-4);
    // No frame reports while paused.
    queue->drain();
    EXPECT_TRUE(delegate->frames().empty());
}

TEST_F(QZEditManagerPreviewTest, SeekPastTheEndShowsTheLastFrameAndAnswersFalse) {
    openRgb();
    // Out of range times are clamped and drawn although the answer is false: 100 s goes to frame
    // 2, and -1 s below goes to frame 0.
    EXPECT_FALSE(manager->seek(100.0f));
    EXPECT_TRUE(shown().near(kBlue, 2)) << shown();
    EXPECT_EQ(engine()->currentFrame(), 2);
    EXPECT_FALSE(manager->seek(-1.0f));
    EXPECT_TRUE(shown().near(kRed, 2)) << shown();
}

TEST_F(QZEditManagerPreviewTest, SeekToATimeThatIsNoNumberMovesNothing) {
    openRgb();
    // Starts from the middle frame, so a jump to either end would show.
    ASSERT_TRUE(manager->seek(0.06f));
    const uint64_t presents = capture->presentCount();
    // The infinities are not clamped as 100 s or -1 s would be; the edit stays where it is.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float t : bad) {
        EXPECT_FALSE(manager->seek(t)) << t;
    }
    EXPECT_EQ(capture->presentCount(), presents);
    EXPECT_EQ(engine()->currentFrame(), 1);
    EXPECT_NEAR(engine()->audioManager()->currentTime(), 0.06, 1e-4);
}

TEST_F(QZEditManagerPreviewTest, SeeksArrivingDuringARedrawCoalesceToTheLast) {
    auto latch = std::make_shared<LatchPresenter>();
    // Replaced before open(), so that the edit draws through the latch.
    capture = latch;
    open({{kRed, 1.0}, {kGreen, 1.0}, {kBlue, 1.0}, {kWhite, 1.0}});
    const uint64_t presents = capture->presentCount();
    latch->shut();
    // Needs its own thread, because a seek does not return until its frame is presented, and the
    // latch holds that back.
    std::future<bool> first = std::async(std::launch::async, [this] { return manager->seek(0.5f); });
    ASSERT_TRUE(latch->waitUntilHeld());
    // These seeks must answer while the redraw is still held: open() comes after the loop, so one
    // that waited for its frame would never return.
    for (float t : {1.0f, 2.0f, 3.0f}) {
        EXPECT_TRUE(manager->seek(t)) << t;
    }
    latch->open();
    EXPECT_TRUE(first.get());
    // The first seek's frame, then only the last kept one.
    EXPECT_EQ(capture->presentCount(), presents + 2);
    EXPECT_EQ(engine()->currentFrame(), 3 * kFps);
    EXPECT_TRUE(shown().near(kWhite, 2)) << shown();
    EXPECT_NEAR(engine()->audioManager()->currentTime(), 3.0, 1e-4);
}

TEST_F(QZEditManagerPreviewTest, SeekWhilePlayingKeepsPlayingFromTheNewFrame) {
    openRgb();
    ASSERT_TRUE(manager->start());
    ASSERT_TRUE(tick());
    // Moves to frame 2 without ending play; the next tick draws and reports that frame, and frame
    // 1 gets no report.
    EXPECT_TRUE(manager->seek(0.11f));
    EXPECT_TRUE(manager->isPlay());
    ASSERT_TRUE(tick());
    EXPECT_TRUE(shown().near(kBlue, 2)) << shown();
    queue->drain();
    EXPECT_EQ(delegate->frames(), (std::vector<int64_t>{0, 2}));
    EXPECT_FALSE(manager->isPlay());
}

} // namespace
