/*
 * Drives AnimationClip by hand with fixed time steps and compares the local times that reach a
 * track with lists worked out beforehand. RecordingTrack appends each evaluated time to the
 * fixture's mLog, so a test reads the clip's timing from that log and its progress from getState()
 * and getElapsedTime(). makeClip() builds and plays a clip of one track, and run() clears the log,
 * ticks and returns what was evaluated. The expected lists rest on a running tick evaluating at
 * the elapsed time first and adding the step afterwards.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "composition/animation/AnimationClip.h"

using namespace Orvane::Core;

namespace {

// Records the times it is evaluated at; counts its destructions.
class RecordingTrack : public AnimationTrack {
public:
    // The track keeps both pointers without owning them, so log and deaths must outlive it.
    RecordingTrack(float start, float duration, std::vector<float>* log, int* deaths = nullptr)
        : AnimationTrack("rec", nullptr), mLog(log), mDeaths(deaths) {
        mStartTime = start;
        mDuration = duration;
    }
    ~RecordingTrack() override {
        if (mDeaths != nullptr) {
            ++*mDeaths;
        }
    }
    void evaluate(float time) override { mLog->push_back(time); }

private:
    std::vector<float>* mLog;
    int* mDeaths;
};

class AnimationClipTest : public ::testing::Test {
protected:
    // A clip of one track spanning [0, duration).
    void makeClip(float duration, unsigned repeat) {
        mClip.reset(AnimationClip::create("clip"));
        // ASSERT_TRUE in this helper returns from makeClip() alone; the calling test goes on.
        ASSERT_TRUE(mClip->addTrack(new RecordingTrack(0.0f, duration, &mLog)));
        mClip->setRepeatCount(repeat);
        mClip->play();
    }
    // Ticks n times with dt; returns the times evaluated during them.
    std::vector<float> run(int n, float dt) {
        // Clearing first means the result covers these n ticks and nothing from earlier calls.
        mLog.clear();
        for (int i = 0; i < n; ++i) {
            mClip->tick(dt);
        }
        return mLog;
    }

    // Declared before mClip, so it is destroyed after the clip whose track points at it.
    std::vector<float> mLog;
    std::unique_ptr<AnimationClip> mClip;
};

} // namespace

TEST_F(AnimationClipTest, DefaultsAndTrackSpan) {
    AnimationClip clip("c");
    EXPECT_EQ(clip.getState(), 0u);
    EXPECT_EQ(clip.getRepeatCount(), 1.0f);
    EXPECT_EQ(clip.getName(), "c");
    EXPECT_FALSE(clip.shouldTick(1.0f)); // no tracks

    EXPECT_FALSE(clip.addTrack(nullptr));
    // The two tracks span 1.0 to 3.0 and 0.5 to 1.5, so the clip runs from the earliest start 0.5
    // to the latest end 3.0, a duration of 2.5.
    auto* late = new RecordingTrack(1.0f, 2.0f, &mLog);
    auto* early = new RecordingTrack(0.5f, 1.0f, &mLog);
    EXPECT_TRUE(clip.addTrack(late));
    EXPECT_FALSE(clip.addTrack(late));
    EXPECT_TRUE(clip.addTrack(early));
    EXPECT_EQ(clip.getStartTime(), 0.5f);
    EXPECT_EQ(clip.getEndTime(), 3.0f);
    EXPECT_EQ(clip.getDuration(), 2.5f);
    EXPECT_EQ(clip.getTracks().size(), 2u);

    // Removing recomputes the span but keeps the duration.
    RecordingTrack stranger(0.0f, 1.0f, &mLog);
    // The stranger lives on the stack, so the clip must refuse it and leave it alone.
    EXPECT_FALSE(clip.removeTrack(&stranger, false));
    EXPECT_FALSE(clip.removeTrack(nullptr, true));
    EXPECT_TRUE(clip.removeTrack(late, true));
    EXPECT_EQ(clip.getStartTime(), 0.5f);
    EXPECT_EQ(clip.getEndTime(), 1.5f);
    EXPECT_EQ(clip.getDuration(), 2.5f);

    // A set duration is no longer derived from added tracks.
    clip.setDuration(10.0f);
    EXPECT_TRUE(clip.addTrack(new RecordingTrack(0.0f, 20.0f, &mLog)));
    EXPECT_EQ(clip.getDuration(), 10.0f);
    EXPECT_EQ(clip.getEndTime(), 20.0f);
}

TEST_F(AnimationClipTest, OwnsItsTracksAndRefusesChangesWhileRunning) {
    int deaths = 0;
    auto* kept = new RecordingTrack(0.0f, 2.0f, &mLog, &deaths);
    {
        AnimationClip clip("c");
        ASSERT_TRUE(clip.addTrack(new RecordingTrack(0.0f, 2.0f, &mLog, &deaths)));
        ASSERT_TRUE(clip.addTrack(kept));
        clip.play();
        clip.tick(0.5f);
        ASSERT_EQ(clip.getState(), 1u);
        auto* extra = new RecordingTrack(0.0f, 1.0f, &mLog, &deaths);
        EXPECT_FALSE(clip.addTrack(extra));
        // A refused track stays with the caller, who has to delete it.
        delete extra;
        EXPECT_FALSE(clip.removeTrack(kept, false));
        clip.stop();
        // Stopping keeps the elapsed time of the one tick and makes the track list changeable
        // again.
        EXPECT_EQ(clip.getElapsedTime(), 0.5f);
        EXPECT_TRUE(clip.removeTrack(kept, false));
        // Drops the death of extra from the count, so the check below sees just what the clip's
        // destructor deletes.
        deaths = 0;
    }
    EXPECT_EQ(deaths, 1); // the track left in the clip
    delete kept;
}

TEST_F(AnimationClipTest, DelayIsCountedInTicks) {
    makeClip(2.0f, 1);
    mClip->setDelayTime(3);
    mClip->play();
    // The three delay ticks use up no clip time whatever their step is: the fourth tick still
    // evaluates at 0, and the state turns to 1 with it.
    EXPECT_TRUE(run(3, 0.5f).empty());
    EXPECT_EQ(mClip->getState(), 0u);
    EXPECT_EQ(run(1, 0.5f), std::vector<float>({0.0f}));
    EXPECT_EQ(mClip->getState(), 1u);
}

TEST_F(AnimationClipTest, RepeatCountTimesDurationThenTheEndState) {
    makeClip(2.0f, 2);
    // Elapsed 0, 1, 2, 3 wrap within a pass; exactly 4 gives the end time.
    EXPECT_EQ(run(5, 1.0f), std::vector<float>({0.0f, 1.0f, 0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(mClip->getState(), 1u);
    // The sixth tick finds 5 elapsed, past 2 passes of 2, so it ends the clip without evaluating
    // or adding its step.
    EXPECT_TRUE(run(1, 1.0f).empty());
    EXPECT_EQ(mClip->getState(), 2u);
    EXPECT_EQ(mClip->getElapsedTime(), 5.0f);
    // Play starts over.
    mClip->play();
    EXPECT_EQ(run(1, 1.0f), std::vector<float>({0.0f}));
}

TEST_F(AnimationClipTest, RepeatZeroNeverFinishes) {
    makeClip(2.0f, 0);
    const std::vector<float> times = run(100, 0.5f);
    ASSERT_EQ(times.size(), 100u);
    // The last of 100 ticks runs at 99 * 0.5 = 49.5, which is 1.5 into its pass.
    EXPECT_EQ(times[99], std::fmod(99 * 0.5f, 2.0f));
    EXPECT_EQ(mClip->getState(), 1u);
}

TEST_F(AnimationClipTest, BackwardsFinishesBelowZeroUnlessEndless) {
    makeClip(2.0f, 1);
    mClip->setTimeScale(-1.0f);
    // The first tick evaluates at 0 and moves to -0.5; the second finds the time below zero and
    // finishes the clip.
    EXPECT_EQ(run(1, 0.5f), std::vector<float>({0.0f}));
    EXPECT_EQ(mClip->getElapsedTime(), -0.5f);
    EXPECT_TRUE(run(1, 0.5f).empty());
    EXPECT_EQ(mClip->getState(), 2u);

    makeClip(2.0f, 0);
    mClip->setTimeScale(-1.0f);
    // The local time wraps to the end of a pass.
    EXPECT_EQ(run(3, 0.5f), std::vector<float>({0.0f, 1.5f, 1.0f}));
    EXPECT_EQ(mClip->getState(), 1u);
}

TEST_F(AnimationClipTest, GotoTimeOnAPausedClipRunsOneTick) {
    makeClip(4.0f, 1);
    run(1, 0.5f);
    mClip->pause();
    EXPECT_TRUE(run(2, 0.5f).empty());
    // The jump allows one evaluation at 3 that adds no step, so after resume() the clip evaluates
    // at 3 again and then moves to 3.5.
    mClip->gotoTime(3);
    EXPECT_EQ(run(1, 0.5f), std::vector<float>({3.0f}));
    EXPECT_EQ(mClip->getElapsedTime(), 3.0f);
    EXPECT_TRUE(run(1, 0.5f).empty());
    mClip->resume();
    EXPECT_EQ(run(1, 0.5f), std::vector<float>({3.0f}));
    EXPECT_EQ(mClip->getElapsedTime(), 3.5f);
}

TEST_F(AnimationClipTest, ZeroLengthPassGivesTimeZeroNotNaN) {
    makeClip(0.0f, 1);
    // Wrapping by a length of zero with fmod would give NaN, which equals nothing and would fail
    // this comparison.
    EXPECT_EQ(run(2, 1.0f), std::vector<float>({0.0f, 0.0f}));
}
