/*
 * Runs changes to a track's generic effects against drawing on another thread. The host thread
 * makes 200 rounds of changes while the test's own thread draws at least 200 frames, and the
 * shared frame count holds the host back so that the changes overlap the drawing. Every round
 * lists the effects anew, edits the two at the ends and trims a list that has grown too long. The
 * list must never be empty, neither during the rounds nor after the join and one last frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../tracks/EditPixelFixture.h"
#include "edit/effects/QZGenericEffectManager.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;

class QZGenericEffectManagerConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

// The host adds, copies, re-sets, saves and removes generic effects and fades
// the track while the render thread draws 200 frames of it.
TEST_F(QZGenericEffectManagerConcurrencyTest, HostEditsWhileFramesDraw) {
    QZMediaTrackImpl* track = place(solid("green.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
    ASSERT_NE(track, nullptr);
    image("matte.png", 64, 64,
          [](int x, int) { return x < 32 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 255); });
    const std::string matte = dir.file("matte.png");
    std::atomic<int> frames{0};
    std::atomic<bool> done{false};
    std::thread host([&] {
        // About one change per frame drawn, so that deletions keep pace; a
        // new effect every sixteenth change, as each builds its programs.
        for (int i = 0; i < 200; ++i) {
            // Round i waits for i / 2 frames, so each frame drawn lets two more rounds through and
            // round 199 waits for 99.
            while (frames < i / 2) {
                std::this_thread::yield();
            }
            // Rounds 0, 16, 32 and on to 192 build effects. The types step through the values 0 to
            // 5 and start over at round 96.
            if (i % 16 == 0) {
                const auto type = static_cast<QZJWGenericEffectType>((i / 16) % 6);
                QZJWGenericEffect* effect = track->addGenericEffect(type, 3.0, i % 3 - 1, nullptr);
                if (effect == nullptr) {
                    ADD_FAILURE() << "no effect added";
                    break;
                }
                // The kinds hold different attribute names, and a name that a kind lacks is
                // refused without changing it, so the results of these calls are left unchecked.
                effect->setAttribute("path", QZJWVariant(matte));
                track->addGenericEffectByCopy(effect, 0, nullptr);
            }
            std::vector<QZJWGenericEffect*> effects;
            track->getGenericEffects(effects);
            if (effects.empty()) {
                ADD_FAILURE() << "the list lost its effects";
                break;
            }
            // The newest and the oldest effect; editing all of them only
            // rebuilds more programs.
            for (QZJWGenericEffect* effect : {effects.front(), effects.back()}) {
                effect->setAttributeFloat("radius", (i / 50) % 2 ? 2.0f : 4.0f);
                effect->setAttributeFloat("contrast", 0.2f + 0.1f * static_cast<float>(i % 3));
                effect->setAttributeColor("color", i % 2 ? "#FF0000" : "#00FF00");
                effect->setAttribute("colors_str",
                                     QZJWVariant(std::string(i % 2 ? "#FF0000;#0000FF" : "#00FF00")));
                effect->setAttributeFloat("similarity", 0.01f * static_cast<float>(i % 50));
                effect->setAttributeFloat("whiten", 10.0f + static_cast<float>(i % 50));
            }
            effects.front()->setStartTime(0.1 * (i % 4));
            if (i % 25 == 0) {
                effects.front()->resetAttributes();
            }
            track->setTrackOpacity(0.2f * static_cast<float>(i % 5) + 0.2f);
            // A building round adds two effects, so the list grows 2, 4, 6 and is cut back to 4.
            // The pointers in the local list must not be used after this, as removed effects are
            // deleted by the drawing thread.
            if (effects.size() > 4) {
                track->removeGenericEffect(effects.front()->uuid());
                track->removeGenericEffect(effects.back()->uuid());
            }
            if (i % 5 == 0) {
                edit->internal()->toJsonString();
            }
        }
        done = true;
    });
    while (!done || frames < 200) {
        // The times run from 0 to 2.95 s and start over, just short of the 3 s that the effects
        // last.
        drawAt(0.05 * (frames % 60));
        ++frames;
    }
    host.join();
    drawAt(0.0);
    EXPECT_GT(track->numGenericEffects(), 0u);
}
