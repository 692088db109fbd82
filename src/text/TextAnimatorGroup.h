#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "text/TextAnimator.h"

namespace Orvane {
namespace Core {

// One text animation: its animators with the frame rate and length it was
// authored at, and the start, duration, speed and loop a caller plays it by.
class TextAnimatorGroup {
public:
    // Reads a text template file, plain or packed; invalid when it cannot be
    // read or holds no animators.
    explicit TextAnimatorGroup(const std::string& path);
    explicit TextAnimatorGroup(const rapidjson::Value& value);
    // The copy shares the animators, which live as long as any group holding
    // them; it starts invisible.
    TextAnimatorGroup(const TextAnimatorGroup& other);
    TextAnimatorGroup& operator=(const TextAnimatorGroup&) = delete;

    // True when "/animator" is a non-empty array. Adds to the animators.
    virtual bool loadFromJson(const rapidjson::Value& value);
    virtual ~TextAnimatorGroup() = default;

    bool isValid() const { return mValid; }
    bool isVisible() const { return mVisible; }
    int textSize() const { return mTextSize; }
    std::string name() const { return mName; }
    long long frame() const { return mFrameCount; }
    float frameRate() const { return static_cast<float>(mFrameRate); }
    std::vector<TextAnimator*> animations() const;
    // The union of the property types of all animators.
    int generateAnimationTypes() const;

    bool isVisibleAtTime(double t) const;
    // Brings the animators to a time on the caller's time line, when visible.
    void prepareForTime(double t);
    // Indexes the baked tracks directly; the group counts as visible.
    void prepareForFrame(long long frame);
    bool changed() const;

    void setLoop(bool loop) { mLoop = loop; }
    void setStartTime(double seconds) { mStartTime = seconds; }
    void setDuration(double seconds) { mUserDuration = seconds; }
    void setSpeed(float speed) { mSpeed = speed; }
    void setFpsAndDuration(double fps, double duration);
    void resetUserData();

protected:
    bool mValid = false;
    bool mVisible = false;
    std::string mName;
    int32_t mTextSize = 0;
    long long mFrameCount = 0;
    double mDuration = 0.0;
    double mFrameRate = 0.0;
    std::vector<std::shared_ptr<TextAnimator>> mAnimators;
    double mStartTime = 0.0;
    double mUserDuration = 0.0;
    float mSpeed = 1.0f;
    bool mLoop = true;
};

} // namespace Core
} // namespace Orvane
