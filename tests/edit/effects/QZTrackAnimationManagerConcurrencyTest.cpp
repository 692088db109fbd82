/*
 * Runs one host thread that edits the track animations of a single track for 200 rounds while the
 * test's own thread keeps drawing that track. It checks that both can go on together and that
 * animations are left at the end; which frame sees which edit is not fixed, so no pixels are
 * compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../EditJson.h"
#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "edit/effects/QZTrackAnimationManager.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using Orvane::Test::trackAnimationConfig;
using Orvane::Test::writeTemplateFolder;

class QZTrackAnimationManagerConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

// The host adds, changes, copies, saves and removes track animations while
// the render thread draws the track they move.
TEST_F(QZTrackAnimationManagerConcurrencyTest, HostEditsWhileFramesDraw) {
    QZMediaTrackImpl* track = place(solid("white.png", 16, 16, Rgba8(255, 255, 255, 255)), 10.0);
    ASSERT_NE(track, nullptr);
    const QZJWResource slide(
        QZJWResourceTypeTrackAnimation,
        writeTemplateFolder(dir, "slide",
                            trackAnimationConfig(64, 64, 2, 2, 0, R"([{"p":[32,32]},{"p":[64,32]},{"p":[96,32]}])")));
    ASSERT_TRUE(slide.isValid());
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 200; ++i) {
            QZJWTrackAnimationEffect* effect = track->addTrackAnimation(slide, 1.0 + i % 3, i % 2 == 0 ? 0 : -1, nullptr);
            ASSERT_NE(effect, nullptr);
            effect->setStartTime(0.1 * (i % 5));
            effect->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
            track->addTrackAnimationByCopy(effect, 1, nullptr);
            std::vector<QZJWTrackAnimationEffect*> effects;
            track->getTrackAnimations(effects);
            // Every round adds two effects and this removes two once there are more than four, so
            // the list settles at four and is never emptied.
            if (effects.size() > 4) {
                track->removeTrackAnimation(effects.front()->uuid());
                track->removeTrackAnimation(effects.back()->uuid());
            }
            track->trackAnimationManager()->markTrackContentChanged();
            edit->internal()->toJsonString();
        }
        done = true;
    });
    int frames = 0;
    // Draws at least once even if the host has already finished; the times repeat from 0 to 2.95
    // s.
    while (!done || frames == 0) {
        drawAt(0.05 * (frames % 60));
        ++frames;
    }
    host.join();
    drawAt(0.0);
    EXPECT_GT(track->numTrackAnimationEffects(), 0u);
}
