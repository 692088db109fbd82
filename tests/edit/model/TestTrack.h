#pragma once

// A minimal track kind for composite and group tests: a media-type visual
// track with a rectangle for hit tests and an optional transition length.

#include <string>

#include "edit/model/QZCompositeImpl.h"
#include "foundation/Unique.h"

namespace QZEdit {
namespace Test {

class TestTrack : public QZJWMediaTrack {
public:
    TestTrack(QZCompositeImpl* composite, QZJWTrackType type, double start = 0.0, double duration = 1.0)
        : mComposite(composite), mType(type), mStart(start), mDuration(duration),
          mId("track_" + Orvane::Core::Unique::GenerateID()) {}
    ~TestTrack() override { ++destroyed(); }

    // Tracks destroyed so far in this process.
    static int& destroyed() {
        static int count = 0;
        return count;
    }

    bool isValid() override { return true; }
    bool enabled() override { return mEnabled; }
    void setEnable(bool enable) override { mEnabled = enable; }
    bool loop() override { return false; }
    void setLoop(bool) override {}
    void moveToTime(double seconds) override { mStart = seconds - mOffset; }
    void setStartTime(double seconds) override { mStart = seconds; }
    void setOffsetTime(double seconds) override { mOffset = seconds; }
    void setDuration(double seconds) override { mDuration = seconds; }
    double trackStartTime() const override { return mStart; }
    double trackDisplayTime() const override { return mStart + mOffset; }
    double trackOffsetTime() const override { return mOffset; }
    double trackDuration() const override { return mDuration; }
    double trackSourceDuration() const override { return mDuration; }
    bool visibleAtTime(double t) override { return t >= trackDisplayTime() && t < trackDisplayTime() + mDuration; }
    QZJWTrackType trackType() const override { return mType; }
    std::string trackId() const override { return mId; }
    std::string groupId() const override { return mGroup; }
    QZJWComposite* composite() const override { return mComposite; }
    void addToGroup(const std::string& id) override { mGroup = id; }
    void removeFromGroup() override { mGroup.clear(); }
    QZJWTrack* copyInto(QZCompositeImpl* target) override {
        auto* copy = new TestTrack(target, mType, mStart, mDuration);
        copy->mOffset = mOffset;
        copy->mTransition = mTransition;
        copy->mHitBox[0] = mHitBox[0];
        copy->mHitBox[1] = mHitBox[1];
        copy->mHitBox[2] = mHitBox[2];
        copy->mHitBox[3] = mHitBox[3];
        return copy;
    }
    void toJson(QZJsonWriter& writer) override {
        writer.StartObject();
        writer.Key("type");
        writer.Int(mType);
        writer.EndObject();
    }
    bool trackHitTest(float x, float y) override {
        return x >= mHitBox[0] && y >= mHitBox[1] && x < mHitBox[2] && y < mHitBox[3];
    }
    bool hasTransition() override { return mTransition > 0.0; }
    double transitionDuration() override { return mTransition; }

    void setHitBox(float x0, float y0, float x1, float y1) {
        mHitBox[0] = x0;
        mHitBox[1] = y0;
        mHitBox[2] = x1;
        mHitBox[3] = y1;
    }
    void setTransition(double seconds) { mTransition = seconds; }

    // Made in and adopted by `composite`.
    static TestTrack* add(QZCompositeImpl* composite, QZJWTrackType type, double start = 0.0,
                          double duration = 1.0) {
        auto* track = new TestTrack(composite, type, start, duration);
        composite->adoptTrack(track);
        return track;
    }

private:
    QZCompositeImpl* mComposite;
    QZJWTrackType mType;
    double mStart;
    double mOffset = 0.0;
    double mDuration;
    double mTransition = 0.0;
    bool mEnabled = true;
    float mHitBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::string mId;
    std::string mGroup;
};

} // namespace Test
} // namespace QZEdit
