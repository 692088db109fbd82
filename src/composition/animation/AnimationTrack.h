#pragma once

#include <string>

namespace Orvane {
namespace Core {

// One animated property of an AnimationClip. A subclass decides what happens
// at a clip-local time and sets its own start time and duration.
class AnimationTrack {
public:
    AnimationTrack(const std::string& name, void* target);

    // Applies the track at the clip-local time.
    virtual void evaluate(float time) = 0;
    virtual ~AnimationTrack() = default;

    float getStartTime() const { return mStartTime; }
    float getDuration() const { return mDuration; }

protected:
    void* mTarget;   // not owned
    std::string mName;
    // Kept for subclasses; the clip never reads them.
    float mReserved0 = 0.0f;
    float mReserved1 = 0.0f;
    float mReserved2 = 0.0f;
    float mDuration = 0.0f;
    float mStartTime = 0.0f;
};

} // namespace Core
} // namespace Orvane
