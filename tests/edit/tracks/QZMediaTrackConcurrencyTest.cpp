/*
 * One thread keeps changing a media track while the test's own thread draws 200 frames of the edit
 * that holds it, and the closing checks read the track once the changing has stopped. The two
 * threads share the track and the done flag: the drawing side raises the flag after its last frame
 * and joins the other thread before it sets or reads the track itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "edit/model/QZJWEditManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;

// The host edits a track's transform, keys, mask and speed on its own thread
// while the render thread draws: the track's locks and the render-thread
// tasks keep the two apart, and each change shows at a later frame.
TEST(QZMediaTrackConcurrencyTest, HostEditsWhileFramesAreDrawn) {
    // Locals are destroyed in reverse order, so the context declared first outlives the edit that
    // draws with it.
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir;
    const std::string path = dir.file("red.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, 32, 32,
                                             [](int x, int) { return Rgba8(255, x * 8, 0, 255); }));
    QZJWEditManager edit(QZJWOptions(64, 64, 30), false, 0, -1);
    edit.setDurationInFrame(200);
    auto* track = dynamic_cast<QZMediaTrackImpl*>(
        edit.createMediaTrack(QZJWResource(QZJWResourceTypeMedia, path), 6.0, nullptr));
    ASSERT_NE(track, nullptr);
    edit.addGroupAtIndex(0)->addTrack(track, 0.0);

    std::atomic<bool> done{false};
    // From here to the join no ASSERT may stand: a failing one returns from the test, and
    // destroying a joinable std::thread ends the process.
    std::thread host([&]() {
        QZJWShape left;
        left.rect(0, 0, 16, 32);
        for (int i = 0; !done.load(); ++i) {
            const float f = static_cast<float>(i % 50);
            track->setTrackPosition(10.0f + f, 20.0f + f * 0.5f);
            track->setTrackRotation(f * 3.0f);
            track->setTrackScale(1.0f + f * 0.01f, 1.0f);
            track->setTrackHorizontalFlip(i % 2 == 0);
            // Keys fall on seven times from 0 to 1800 ms with values from 0.2 to 0.9. As 7 and 8
            // differ, pass 1 puts 0.3 at 300 ms and pass 8 puts 0.2 at the same time.
            track->addKeyframeData(QZJWKeyframeTypeOpacity, (i % 7) * 300, QZJWVariant(0.2f + 0.1f * (i % 8)),
                                   QZJWProgressInterpolatorTypeLinear);
            if (i % 5 == 0) {
                track->removeKeyframeData(QZJWKeyframeTypeOpacity, (i % 7) * 300);
            }
            if (i % 3 == 0) {
                track->setMaskShape(left);
                QZJWAffine shift;
                shift.tx = f;
                track->setMaskTransform(shift);
            } else if (i % 3 == 1) {
                track->removeMaskShape();
            }
            track->setSpeed(i % 2 == 0 ? 1.0 : 2.0);
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        edit.setCurrentFrame(frame % 90);
        edit.draw();
    }
    done.store(true);
    host.join();
    // Every change has landed by the next frame.
    track->setSpeed(1.0);
    track->removeMaskShape();
    track->clearKeyFrames(QZJWKeyframeTypeOpacity);
    track->setTrackPosition(32, 32);
    edit.setCurrentFrame(10);
    edit.draw();
    // Frame 10 at 30 per second lies well inside the 6 s the track was made with, and speed 1.0
    // leaves that length as it is.
    EXPECT_TRUE(track->visibleAtTime(10.0 / 30.0));
    EXPECT_NEAR(track->trackDuration(), 6.0, 1e-9);
    EXPECT_FALSE(track->hasMask());
}
