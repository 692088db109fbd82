/*
 * Edits a track's video effects from a host thread while the test's own thread draws that track.
 * The two threads pace each other: round i of the host waits until i frames are drawn, and drawing
 * goes on until the host is done and at least 200 frames have passed. Pixels are not checked; the
 * run must end with effects left on the track.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../tracks/EditPixelFixture.h"
#include "VideoEffectTemplate.h"
#include "edit/effects/QZVideoEffectImpl.h"
#include "edit/effects/QZVideoEffectManager.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::videoEffectConfig;
using QZEdit::Test::videoEffectResource;

class QZVideoEffectManagerConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

// The host adds, re-sources, copies, saves and removes video effects, and
// changes the track's opacity, while the render thread draws 200 frames of
// the track they act on.
TEST_F(QZVideoEffectManagerConcurrencyTest, HostEditsWhileFramesDraw) {
    QZMediaTrackImpl* track = place(solid("green.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
    ASSERT_NE(track, nullptr);
    const QZJWResource band =
        videoEffectResource(dir, "band", videoEffectConfig(64, 0, {{"#FFFFFFFF", 0, 0, 16, 64}}));
    const QZJWResource fit = videoEffectResource(
        dir, "fit", videoEffectConfig(32, 8, {}, R"({"asset":"ph","size_adapt":1,"time_extend":1})"));
    std::atomic<int> frames{0};
    std::atomic<bool> done{false};
    std::thread host([&] {
        // A round of changes about every second frame, so that deletions keep
        // pace (each new template costs the software renderer its shaders).
        for (int i = 0; i < 100; ++i) {
            // Relies on the render loop to keep counting, which is why that loop can't stop before
            // `done` is set.
            while (frames < i) {
                std::this_thread::yield();
            }
            auto* effect =
                dynamic_cast<QZVideoEffectImpl*>(track->addVideoEffect(i % 2 ? band : fit, 5.0, i % 3 - 1, nullptr));
            if (effect == nullptr) {
                ADD_FAILURE() << "no video effect added";
                // Leaves the loop and not the thread function, so that `done` is still set and the
                // render loop can end.
                break;
            }
            effect->setResource(i % 2 ? fit : band, nullptr);
            effect->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
            track->setTrackOpacity(0.5f + 0.1f * static_cast<float>(i % 5));
            track->addVideoEffectByCopy(effect, 0, nullptr);
            if (i % 10 == 0) {
                track->videoEffectManager()->markTrackContentChanged();
            }
            std::vector<QZJWVideoEffect*> effects;
            track->getVideoEffects(effects);
            if (effects.size() > 3) {
                // Two effects come in per round and two go once there are more than three, which
                // keeps the list short.
                track->removeVideoEffect(effects.front()->uuid());
                track->removeVideoEffect(effects.back()->uuid());
            }
            if (i % 5 == 0) {
                edit->internal()->toJsonString();
            }
        }
        done = true;
    });
    while (!done || frames < 200) {
        // Times run from 0 to 2.95 s, inside the 5 s given to each added effect.
        drawAt(0.05 * (frames % 60));
        ++frames;
    }
    host.join();
    drawAt(0.0);
    EXPECT_GT(track->numVideoEffects(), 0u);
}
