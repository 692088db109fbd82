// The sticker and audio track wrappers: the sticker package's duration, the
// audio track's sound settings and file, and their neutral answers (all 0
// for audio, its speed too) once the track is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../edit/tracks/StickerTemplate.h"
#include "TrackKindFixture.h"
#include "edit/audio/QZJWAudioTrack.h"
#include "host/QZAudioTrack.h"
#include "host/QZStickerTrack.h"
#include "support/media/TestAudio.h"

namespace Orvane {
namespace Test {
namespace {

class QZStickerAudioTrackTest : public TrackKindFixture {
protected:
    std::shared_ptr<QZStickerTrack> stickerTrack() {
        return wrap<QZStickerTrack>(engine()->createStickerTrack(
            QZEdit::Test::stickerResource(dir, "sticker", QZEdit::Test::solidSticker("#FF0000")), 1.0, nullptr));
    }

    // 1.5 s of index-coded stereo PCM.
    std::shared_ptr<QZAudioTrack> audioTrack() {
        const std::string path = dir.file("tone.wav");
        EXPECT_TRUE(writeIndexWav(path, 44100 * 3 / 2));
        audioPath = path;
        return wrap<QZAudioTrack>(
            engine()->createAudioTrack(QZEdit::QZJWResource(QZEdit::QZJWResourceTypeAudio, path), 0.0, nullptr));
    }

    std::string audioPath;
};

TEST_F(QZStickerAudioTrackTest, StickerAnswersItsPackagesDuration) {
    std::shared_ptr<QZStickerTrack> sticker = stickerTrack();
    ASSERT_NE(sticker, nullptr);
    // 10 frames at 20 fps.
    EXPECT_DOUBLE_EQ(sticker->resourceDuration(), 0.5);
    makeGone(*sticker, Gone::Deleted);
    EXPECT_EQ(sticker->resourceDuration(), 0.0);
}

TEST_F(QZStickerAudioTrackTest, AudioSettingsRoundTrip) {
    std::shared_ptr<QZAudioTrack> audio = audioTrack();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->filePath(), audioPath);
    EXPECT_FLOAT_EQ(audio->resourceDuration(), 1.5f);
    EXPECT_FLOAT_EQ(audio->volume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->speed(), 1.0f);

    audio->setFadeInDuration(0.5f);
    audio->setFadeOutDuration(0.25f);
    audio->setVolume(0.5f);
    audio->setSpeed(2.0f);
    audio->setPitch(1.5f);
    EXPECT_FLOAT_EQ(audio->fadeInDuration(), 0.5f);
    EXPECT_FLOAT_EQ(audio->fadeOutDuration(), 0.25f);
    EXPECT_FLOAT_EQ(audio->volume(), 0.5f);
    EXPECT_FLOAT_EQ(audio->speed(), 2.0f);
    EXPECT_FLOAT_EQ(audio->pitch(), 1.5f);
}

// Deleted or stopped: every value 0, the path nullopt, setters touch nothing.
class QZAudioTrackGoneTest : public QZStickerAudioTrackTest, public ::testing::WithParamInterface<int> {};

TEST_P(QZAudioTrackGoneTest, AnswersZero) {
    std::shared_ptr<QZAudioTrack> audio = audioTrack();
    ASSERT_NE(audio, nullptr);
    makeGone(*audio, GetParam() == 0 ? Gone::Deleted : Gone::Stopped);
    audio->setVolume(0.5f);
    audio->setSpeed(2.0f);
    EXPECT_EQ(audio->speed(), 0.0f);
    EXPECT_EQ(audio->volume(), 0.0f);
    EXPECT_EQ(audio->pitch(), 0.0f);
    EXPECT_EQ(audio->fadeInDuration(), 0.0f);
    EXPECT_EQ(audio->fadeOutDuration(), 0.0f);
    EXPECT_EQ(audio->resourceDuration(), 0.0f);
    EXPECT_FALSE(audio->filePath().has_value());
}

// 0 deleted, 1 stopped.
INSTANTIATE_TEST_SUITE_P(Ways, QZAudioTrackGoneTest, ::testing::Values(0, 1));

} // namespace
} // namespace Test
} // namespace Orvane
