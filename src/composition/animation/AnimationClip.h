#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/animation/AnimationTrack.h"

namespace Orvane {
namespace Core {

// A small timeline player: owns its tracks, derives its span from them and on
// every tick hands each track the clip-local time. Times are floats in the
// caller's unit; the start delay is counted in ticks. Used from one thread.
class AnimationClip {
public:
    enum State : uint32_t {
        StateIdle = 0,
        StateRunning = 1,
        StateFinished = 2,
    };

    explicit AnimationClip(const std::string& name);
    AnimationClip(const AnimationClip&) = delete;
    AnimationClip& operator=(const AnimationClip&) = delete;
    ~AnimationClip();

    // A new clip owned by the caller.
    static AnimationClip* create(const std::string& name);

    // False for a null or duplicate track and while running; the clip then
    // owns the track.
    bool addTrack(AnimationTrack* track);
    // False for a null track, a track not in the list and while running.
    bool removeTrack(AnimationTrack* track, bool deleteTrack);
    const std::vector<std::unique_ptr<AnimationTrack>>& getTracks() const { return mTracks; }

    void play();
    void stop();
    void pause() { mPaused = true; }
    void resume() { mPaused = false; }
    // Jumps to a time; the next tick runs even when paused.
    void gotoTime(unsigned int time);

    void setTimeScale(float scale) { mTimeScale = scale; }
    void setDelayTime(int ticks) { mDelayTime = static_cast<float>(ticks); }
    // 0 repeats without end.
    void setRepeatCount(unsigned int count);
    // From now on adding tracks no longer derives the duration.
    void setDuration(float duration);
    void setName(const std::string& name) { mName = name; }

    uint32_t getState() const { return mState; }
    float getEndTime() const { return mEndTime; }
    float getElapsedTime() const { return mElapsedTime; }
    float getStartTime() const { return mStartTime; }
    float getDuration() const { return mDuration; }
    const std::string& getName() const { return mName; }
    float getRepeatCount() const { return static_cast<float>(mRepeatCount); }

    // Whether the clip runs this tick; consumes delay ticks and updates the
    // state. dt plays no part.
    bool shouldTick(float dt);
    // Evaluates every track at the local time, then advances unless paused.
    void tick(float dt);

private:
    std::vector<std::unique_ptr<AnimationTrack>>::iterator findTrack(const AnimationTrack* track);
    void calculateTimes();
    void calculateTotalDuration();
    float localTime() const;

    bool mJumped = false;
    bool mDurationSet = false;
    int32_t mPlayMarker = -1;
    float mDuration = 0.0f;
    float mTotalDuration = 0.0f;
    float mStartTime = 0.0f;
    float mEndTime = 0.0f;
    float mElapsedTime = 0.0f;
    float mDelayRemaining = 0.0f;
    uint32_t mRepeatCount = 1;
    float mDelayTime = 0.0f;
    float mTimeScale = 1.0f;
    bool mPaused = false;
    uint32_t mState = StateIdle;
    std::string mName;
    std::vector<std::unique_ptr<AnimationTrack>> mTracks;
};

} // namespace Core
} // namespace Orvane
