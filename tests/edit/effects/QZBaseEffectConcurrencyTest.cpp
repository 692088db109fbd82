/*
 * Lets a host thread rewrite an effect's start, duration, speed and extend type while the test
 * thread reads, evaluates and saves the same effect. The writer uses just the values 1 and 2, so a
 * torn or made-up value would stand out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "edit/effects/QZEffectKind.h"

using namespace QZEdit;

namespace {

// The least code that makes a concrete effect: the kind template takes the class itself as a
// parameter, and both constructors pass straight through.
class PlainEffect : public QZEffectKind<QZJWFilterEffect, PlainEffect> {
public:
    explicit PlainEffect(QZRenderTrackImpl* track) : QZEffectKind(track) {}
    PlainEffect(QZRenderTrackImpl* track, const PlainEffect& other) : QZEffectKind(track, other) {}
};

} // namespace

// A host thread changes the timing while the render thread places the
// effect and saves it: every value read is one that was written.
TEST(QZBaseEffectConcurrencyTest, TimingChangesWhileFramesReadIt) {
    // There is no track here. The absolute follow type keeps the raw times equal to the stored
    // ones.
    PlainEffect effect(nullptr);
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 20000; ++i) {
            const double v = (i % 2 == 0) ? 1.0 : 2.0;
            effect.setStartTime(v);
            effect.setDuration(v);
            effect.setSpeed(static_cast<float>(v));
            effect.setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
        }
        done = true;
    });
    int reads = 0;
    // The second condition guarantees one round of reads even if the host thread finishes first.
    while (!done || reads == 0) {
        const double start = effect.rawStartTime();
        const double length = effect.rawDuration();
        const float speed = effect.speed();
        // 0 is the default before the first write. Speed starts at 1, so it has no third value to
        // allow for.
        EXPECT_TRUE(start == 0.0 || start == 1.0 || start == 2.0) << start;
        EXPECT_TRUE(length == 0.0 || length == 1.0 || length == 2.0) << length;
        EXPECT_TRUE(speed == 1.0f || speed == 2.0f) << speed;
        double out = 0.0;
        effect.templateTime(0.5, 1.0, out);
        effect.visibleAtTime(1.5);
        rapidjson::StringBuffer buffer;
        QZJsonWriter writer(buffer);
        effect.toJson(writer);
        ++reads;
    }
    host.join();
    // The last pass has i = 19999, which is odd and writes 2.0.
    EXPECT_DOUBLE_EQ(effect.rawStartTime(), 2.0);
}
