/*
 * Loads a text animation from a file or a JSON value and maps a caller's time line onto the frames
 * of its animators. prepareForTime settles visibility, then turns the time into a fractional frame
 * by start, speed and loop; prepareForFrame takes a frame as given. Both set mVisible, on which
 * changed() depends, so one of them has to run first. Copies share their animators, so preparing
 * one group also moves those of its copies.
 */
#include "text/TextAnimatorGroup.h"

#include <algorithm>
#include <cmath>

#include "foundation/BorrowedPointers.h"
#include "foundation/JsonRead.h"
#include "foundation/TimeUnit.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

TextAnimatorGroup::TextAnimatorGroup(const std::string& path) {
    // Template data files may be packed; the codec reads either form.
    FileCodec codec(FileCodec::getFileCodecVersion(path));
    if (!codec.decodePack(path)) {
        return;
    }
    rapidjson::Document document;
    if (TemplateJson::parseFile(document, codec.mContent.data(), static_cast<size_t>(codec.mLength), path) !=
        TemplateJson::kParsed) {
        return;
    }
    // Virtual calls do not reach an overriding class during construction; the qualified name makes
    // plain that this version runs.
    mValid = TextAnimatorGroup::loadFromJson(document);
}

TextAnimatorGroup::TextAnimatorGroup(const rapidjson::Value& value) {
    mValid = TextAnimatorGroup::loadFromJson(value);
}

// Only the pointers to the animators are copied, while the playback settings become the copy's
// own.
TextAnimatorGroup::TextAnimatorGroup(const TextAnimatorGroup& other)
    : mValid(other.mValid), mVisible(false), mName(other.mName), mTextSize(other.mTextSize),
      mFrameCount(other.mFrameCount), mDuration(other.mDuration), mFrameRate(other.mFrameRate),
      mAnimators(other.mAnimators), mStartTime(other.mStartTime), mUserDuration(other.mUserDuration),
      mSpeed(other.mSpeed), mLoop(other.mLoop) {}

bool TextAnimatorGroup::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return false;
    }
    const auto description = value.FindMember("description");
    if (description != value.MemberEnd() && description->value.IsString()) {
        mName.assign(description->value.GetString(), description->value.GetStringLength());
    }
    // The frame rate has to be read before the duration, which is given in frames and divided by
    // it: 50 frames at 25 fps last 2 seconds.
    const auto fps = value.FindMember("fps");
    if (fps != value.MemberEnd() && fps->value.IsNumber()) {
        mFrameRate = fps->value.GetDouble();
    }
    const auto duration = value.FindMember("duration");
    if (duration != value.MemberEnd() && Json::whole(duration->value, mFrameCount)) {
        if (mFrameRate > 0.0) {
            mDuration = static_cast<double>(mFrameCount) / mFrameRate;
        }
    }
    const auto property = value.FindMember("text_property");
    if (property != value.MemberEnd() && property->value.IsObject()) {
        const auto size = property->value.FindMember("size");
        if (size != property->value.MemberEnd()) {
            Json::whole(size->value, mTextSize);
        }
    }
    const auto animators = value.FindMember("animator");
    // The fields read above keep their new values even when this returns false.
    if (animators == value.MemberEnd() || !animators->value.IsArray() || animators->value.Empty()) {
        return false;
    }
    // Elements that are not objects give animators without properties,
    // which the provider passes over.
    for (const auto& element : animators->value.GetArray()) {
        mAnimators.push_back(std::make_shared<TextAnimator>(element));
    }
    return true;
}

std::vector<TextAnimator*> TextAnimatorGroup::animations() const {
    return borrowedPointers(mAnimators);
}

int TextAnimatorGroup::generateAnimationTypes() const {
    int types = 0;
    for (const auto& animator : mAnimators) {
        for (const auto& property : animator->properties()) {
            types |= property.first;
        }
    }
    return types;
}

bool TextAnimatorGroup::isVisibleAtTime(double t) const {
    // The end is exclusive: with start 1 and duration 2 the group shows at 1 but not at 3. The
    // user duration starts at 0, so nothing shows by time until a duration is set.
    return mStartTime <= t && t < mStartTime + mUserDuration && !mAnimators.empty();
}

void TextAnimatorGroup::prepareForTime(double t) {
    mVisible = isVisibleAtTime(t);
    // The animators stay at their last frame while the group is hidden.
    if (!mVisible) {
        return;
    }
    // With start 1, speed 2 and a length of 2 seconds at 25 fps, time 2.5 gives 3 local seconds:
    // looping wraps them to 1, frame 25, and otherwise they are held at 2, frame 50.
    double local = (t - mStartTime) * static_cast<double>(mSpeed);
    if (mLoop) {
        // Without a length there is nothing to wrap in: hold the start.
        local = mDuration > 0.0 ? std::fmod(local, mDuration) : 0.0;
    } else {
        local = std::min(local, mDuration);
    }
    for (auto& animator : mAnimators) {
        animator->prepareForFloatFrame(local * mFrameRate);
    }
}

void TextAnimatorGroup::prepareForFrame(long long frame) {
    mVisible = true;
    for (auto& animator : mAnimators) {
        animator->prepareForFrame(frame);
    }
}

bool TextAnimatorGroup::changed() const {
    // A hidden group reports no change, even if its animators still carry one.
    if (!mVisible) {
        return false;
    }
    for (const auto& animator : mAnimators) {
        if (animator->changed()) {
            return true;
        }
    }
    return false;
}

// Replaces the authored length along with the user's and returns the speed to normal; the start
// time and loop setting stay.
void TextAnimatorGroup::setFpsAndDuration(double fps, double duration) {
    mFrameRate = fps;
    mDuration = duration;
    mUserDuration = duration;
    mSpeed = 1.0f;
    mFrameCount = JwSeconds2Frames(duration, fps, true);
}

void TextAnimatorGroup::resetUserData() {
    mStartTime = 0.0;
    // A duration of 0 hides the group from prepareForTime until a new one is set. The loop setting
    // is not reset.
    mUserDuration = 0.0;
    mSpeed = 1.0f;
}

} // namespace Core
} // namespace Orvane
