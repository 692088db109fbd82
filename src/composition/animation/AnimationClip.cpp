/*
 * Plays a set of owned tracks against one elapsed time. Adding or removing tracks keeps the span
 * up to date, and the span, duration and repeat count decide when playback ends. A tick first lets
 * shouldTick settle the state, then folds the elapsed time into one pass, evaluates the tracks
 * there and advances.
 */
#include "composition/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace Orvane {
namespace Core {

AnimationClip::AnimationClip(const std::string& name) : mName(name) {}

AnimationClip::~AnimationClip() = default;

std::vector<std::unique_ptr<AnimationTrack>>::iterator AnimationClip::findTrack(const AnimationTrack* track) {
    return std::find_if(mTracks.begin(), mTracks.end(),
                        [track](const std::unique_ptr<AnimationTrack>& held) { return held.get() == track; });
}

AnimationClip* AnimationClip::create(const std::string& name) {
    return new AnimationClip(name);
}

// On failure the caller still owns the track.
bool AnimationClip::addTrack(AnimationTrack* track) {
    if (track == nullptr || mState == StateRunning || findTrack(track) != mTracks.end()) {
        return false;
    }
    mTracks.emplace_back(track);
    const float start = track->getStartTime();
    const float end = start + track->getDuration();
    // The first track replaces the initial 0 to 0 span instead of widening it. Tracks covering 2
    // to 5 and 4 to 9 then give a span of 2 to 9 and a duration of 7.
    if (mTracks.size() == 1) {
        mStartTime = start;
        mEndTime = end;
    } else {
        mStartTime = std::min(mStartTime, start);
        mEndTime = std::max(mEndTime, end);
    }
    if (!mDurationSet) {
        mDuration = mEndTime - mStartTime;
    }
    calculateTotalDuration();
    return true;
}

bool AnimationClip::removeTrack(AnimationTrack* track, bool deleteTrack) {
    if (track == nullptr || mState == StateRunning) {
        return false;
    }
    auto it = findTrack(track);
    if (it == mTracks.end()) {
        return false;
    }
    if (!deleteTrack) {
        // The caller takes the track back.
        (void)it->release();
    }
    mTracks.erase(it);
    calculateTimes();
    calculateTotalDuration();
    return true;
}

void AnimationClip::play() {
    mPaused = false;
    if (mPlayMarker < 0) {
        mElapsedTime = 0.0f;
        mDelayRemaining = mDelayTime;
    } else {
        mPlayMarker = -1;
    }
    // The state turns to running only in the next tick that gets past the delay, so tracks can
    // still be added until then.
    mState = StateIdle;
}

void AnimationClip::stop() {
    mState = StateIdle;
}

void AnimationClip::gotoTime(unsigned int time) {
    mElapsedTime = static_cast<float>(time);
    mJumped = true;
}

void AnimationClip::setRepeatCount(unsigned int count) {
    mRepeatCount = count;
    calculateTotalDuration();
}

void AnimationClip::setDuration(float duration) {
    mDurationSet = true;
    mDuration = duration;
    calculateTotalDuration();
}

void AnimationClip::calculateTimes() {
    if (mTracks.empty()) {
        return;
    }
    mStartTime = mTracks.front()->getStartTime();
    mEndTime = mStartTime + mTracks.front()->getDuration();
    for (const auto& track : mTracks) {
        const float start = track->getStartTime();
        const float end = start + track->getDuration();
        if (start < mStartTime) {
            mStartTime = start;
        }
        if (end > mEndTime) {
            mEndTime = end;
        }
    }
}

void AnimationClip::calculateTotalDuration() {
    // A total of 0 means endless to shouldTick. A duration of 40 repeated 3 times gives 120.
    mTotalDuration = mRepeatCount != 0 ? mDuration * static_cast<float>(mRepeatCount) : 0.0f;
}

bool AnimationClip::shouldTick(float /*dt*/) {
    if (mTracks.empty()) {
        return false;
    }
    if (mJumped) {
        mJumped = false;
    } else if (mPaused) {
        return false;
    }
    // A delay of 3 swallows three ticks; the fourth is the first to evaluate the tracks.
    if (mDelayRemaining > 0.0f) {
        mDelayRemaining -= 1.0f;
        return false;
    }
    // Forward play finishes past the total and backward play below 0; both limits themselves still
    // run, so the last position is shown. A time scale of 0 leaves the state as it is.
    if (mElapsedTime >= 0.0f && mTimeScale > 0.0f) {
        mState = (mTotalDuration == 0.0f || mElapsedTime <= mTotalDuration) ? StateRunning : StateFinished;
    } else if (mTimeScale < 0.0f) {
        mState = (mTotalDuration == 0.0f || mElapsedTime >= 0.0f) ? StateRunning : StateFinished;
    }
    return mState == StateRunning;
}

float AnimationClip::localTime() const {
    // At the exact end the remainder would be 0 and the clip would jump back to its start.
    if (mTotalDuration > 0.0f && mElapsedTime == mTotalDuration) {
        return mEndTime;
    }
    // A pass of length 0 has no remainder to take; its only time is 0.
    if (mDuration == 0.0f) {
        return 0.0f;
    }
    // The added duration folds negative times from backward play into the pass: with a duration of
    // 40, 50 gives 10 and -10 gives 30.
    return std::fmod(std::fmod(mElapsedTime, mDuration) + mDuration, mDuration);
}

void AnimationClip::tick(float dt) {
    if (!shouldTick(dt)) {
        return;
    }
    const float time = localTime();
    for (const auto& track : mTracks) {
        track->evaluate(time);
    }
    // Advancing after the evaluation lets the first tick show time 0, and a jump made while paused
    // stays where it landed.
    if (!mPaused) {
        mElapsedTime += dt * mTimeScale;
    }
}

} // namespace Core
} // namespace Orvane
