/*
 * Runs edits and block pulls against each other on one audio manager. A second thread pulls 500
 * blocks and then sets an atomic flag; until it does, the main thread keeps adding, changing and
 * deleting tracks in the same group. Little is checked about the sound: the test is that both
 * threads get through and that the first tracks are still listed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZJWEditManager.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace QZEdit;

// Editing on one thread while another pulls sound: the manager's and the
// tracks' locks keep the pulled mix and the edits apart.
TEST(QZAudioManagerConcurrencyTest, EditingWhilePullingBlocks) {
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir;
    const std::string wav = dir.file("index.wav");
    ASSERT_TRUE(Orvane::Test::writeIndexWav(wav, 44100 * 2));
    QZJWResource audio(QZJWResourceTypeAudio, wav);
    ASSERT_TRUE(audio.isValid());

    QZJWOptions options(64, 64, 30);
    options.setEnableAudio(true);
    QZJWEditManager edit(options, false, 0, -1);
    edit.setDurationInFrame(600);
    QZAudioManagerImpl* manager = edit.audioManager();
    ASSERT_NE(manager, nullptr);
    QZJWTrackGroup* group = edit.addGroupAtIndex(0);
    // These tracks start at 0, 0.5 and 1.0 s and are not deleted later, which gives the lower
    // bound of 3 at the end.
    for (int i = 0; i < 3; ++i) {
        QZJWAudioTrack* track = edit.createAudioTrack(audio, 0.0, nullptr);
        ASSERT_NE(track, nullptr);
        group->addTrack(track->trackId(), 0.5 * i);
    }

    manager->start(1470);
    std::atomic<bool> done{false};
    std::thread puller([&]() {
        for (int b = 0; b < 500; ++b) {
            // The caller owns the channel buffers and releases them with free, not delete.
            for (float* channel : manager->getNextBlock(1470)) {
                std::free(channel);
            }
        }
        done = true;
    });
    int round = 0;
    while (!done) {
        QZJWAudioTrack* track = edit.createAudioTrack(audio, 0.5, nullptr);
        ASSERT_NE(track, nullptr);
        const std::string id = track->trackId();
        group->addTrack(id, 0.1 * (round % 10));
        track->setVolume(0.5f + 0.01f * static_cast<float>(round % 10));
        track->setSpeed(round % 2 == 0 ? 1.0f : 1.5f);
        track->setEnable(round % 3 != 0);
        manager->duration();
        // Odd rounds delete their track and even rounds keep it, so the mix grows while it is
        // being pulled.
        if (round % 2 == 1) {
            edit.deleteTrack(id);
        }
        ++round;
    }
    puller.join();
    manager->stop();
    EXPECT_GT(round, 0);
    EXPECT_GE(manager->tracks().size(), 3u);
}
