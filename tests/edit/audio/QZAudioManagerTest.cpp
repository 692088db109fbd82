#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "audio/QZJWAudioPlayer.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZJWEditManager.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"
#include "support/media/DiskAudio.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace QZEdit;

namespace {

constexpr int kBlock = 1470; // one frame at 30 fps
constexpr float kSampleTolerance = 2e-4f;

class QZAudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Orvane::Test::writeIndexWav(wavPath(), 44100 * 3));
        audio = QZJWResource(QZJWResourceTypeAudio, wavPath());
        ASSERT_TRUE(audio.isValid());
    }

    std::string wavPath() const { return dir.file("index.wav"); }

    static std::unique_ptr<QZJWEditManager> makeEdit(bool sound = true, const std::string& json = "") {
        QZJWOptions options(64, 64, 30);
        options.setEnableAudio(sound);
        auto edit = std::make_unique<QZJWEditManager>(options, false, 0, -1);
        if (!json.empty()) {
            rapidjson::Document document;
            document.Parse(json.c_str());
            edit->internal()->loadFromJson(document);
        }
        edit->setDurationInFrame(300);
        return edit;
    }

    // Pulls blocks from position 0 and answers the index of the first block
    // that is not silent (-1 when none), checking that its samples are the
    // file's from sample 0 on.
    static int firstSoundingBlock(QZAudioManagerImpl& manager, int blocks) {
        manager.start(kBlock);
        manager.seek(0.0);
        int found = -1;
        for (int b = 0; b < blocks && found < 0; ++b) {
            std::vector<float*> channels = manager.getNextBlock(kBlock);
            EXPECT_EQ(channels.size(), 2u);
            for (int i = 0; i < kBlock; ++i) {
                if (channels[0][i] != 0.0f || channels[1][i] != 0.0f) {
                    found = b;
                    break;
                }
            }
            if (found >= 0) {
                EXPECT_EQ(channels[0][0] == 0.0f ? 0 : 1, 1) << "block " << b << " starts late";
                for (int i = 0; i < kBlock; ++i) {
                    EXPECT_NEAR(channels[0][i], Orvane::Test::indexSampleFloat(i, 0), kSampleTolerance) << i;
                }
            }
            for (float* c : channels) {
                std::free(c);
            }
        }
        manager.stop();
        return found;
    }

    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir;
    QZJWResource audio;
};

} // namespace

TEST_F(QZAudioManagerTest, BlocksAreSilentBeforeStartAndAfterStop) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->outputSampleRate(), 44100);
    EXPECT_EQ(manager->outputChannelCount(), 2);
    ASSERT_NE(edit->createAudioTrack(audio, 0.0, nullptr), nullptr);
    auto expectSilent = [manager]() {
        std::vector<float*> channels = manager->getNextBlock(1024);
        ASSERT_EQ(channels.size(), 2u);
        for (float* c : channels) {
            for (int i = 0; i < 1024; ++i) {
                EXPECT_EQ(c[i], 0.0f) << i;
            }
            std::free(c);
        }
    };
    expectSilent();
    manager->start(1024);
    for (float* c : manager->getNextBlock(1024)) {
        std::free(c);
    }
    manager->stop();
    // The stop fades out over the block after it.
    for (float* c : manager->getNextBlock(1024)) {
        std::free(c);
    }
    expectSilent();
    EXPECT_GE(manager->remainSamples(), 0);
}

TEST_F(QZAudioManagerTest, ResourcesAreCheckedBeforeATrackIsMade) {
    auto silentEdit = makeEdit(false);
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    EXPECT_EQ(silentEdit->audioManager(), nullptr);
    EXPECT_EQ(silentEdit->createAudioTrack(audio, 0.0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_AUDIO_DISABLED);

    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    EXPECT_EQ(edit->createAudioTrack(QZJWResource(1u, 4, 4, false), 0.0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
    EXPECT_EQ(edit->createAudioTrack(QZJWResource(), 0.0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);

    const std::string doomed = dir.file("doomed.wav");
    ASSERT_TRUE(Orvane::Test::writeIndexWav(doomed, 4410));
    QZJWResource gone(QZJWResourceTypeAudio, doomed);
    ASSERT_TRUE(gone.isValid());
    std::remove(doomed.c_str());
    {
        Orvane::Test::LogCapture log;
        EXPECT_EQ(edit->createAudioTrack(gone, 0.0, &error), nullptr);
    }
    EXPECT_EQ(error, QZJW_ERROR_FAILED);
    EXPECT_TRUE(manager->tracks().empty());
    EXPECT_TRUE(edit->tracks().empty());
}

TEST_F(QZAudioManagerTest, TracksAreListedByIdAndLeaveTheMixerWithTheComposite) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        QZJWAudioTrack* track = edit->createAudioTrack(audio, 1.0, &error);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        ids.push_back(track->trackId());
    }
    auto listed = manager->tracks();
    ASSERT_EQ(listed.size(), 4u);
    for (size_t i = 1; i < listed.size(); ++i) {
        EXPECT_LT(listed[i - 1]->trackId(), listed[i]->trackId());
    }
    QZJWTrack* copy = edit->cloneTrack(ids[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(manager->track(copy->trackId()), nullptr);
    EXPECT_NE(manager->mixer().getTrackInfo(copy->trackId()), nullptr);

    edit->deleteTrack(ids[1]);
    EXPECT_EQ(manager->track(ids[1]), nullptr);
    EXPECT_EQ(manager->mixer().getTrackInfo(ids[1]), nullptr);
    manager->removeTrack("unknown");
    EXPECT_EQ(manager->tracks().size(), 4u);
}

TEST_F(QZAudioManagerTest, CompositeMappingReachesTheMixer) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    auto* sub = dynamic_cast<QZCompositeImpl*>(edit->createComposite(64, 64, 900, &error));
    ASSERT_NE(sub, nullptr);
    QZJWResource longer(QZJWResourceTypeAudio, wavPath());
    QZJWAudioTrack* track = sub->createAudioTrack(longer, 0.0, &error);
    ASSERT_NE(track, nullptr);
    track->setDuration(20.0);
    QZCompositeImpl::QZAudioExtraData mapping;
    mapping.offset = 10;
    mapping.start = 10;
    mapping.end = 15;
    mapping.speed = 2;
    sub->setAudioExtraData(mapping);
    manager->updateTrackData();
    const Orvane::Audio::AudioTrackInfo* info = manager->mixer().getTrackInfo(track->trackId());
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->start, 10.0f);
    EXPECT_FLOAT_EQ(info->inPoint, 10.0f);
    EXPECT_FLOAT_EQ(info->outPoint, 15.0f);
    EXPECT_FLOAT_EQ(info->speed, 2.0f);

    sub->addGroupAtIndex(0)->addTrack(track->trackId(), 0.0);
    manager->updateTrackData();
    EXPECT_TRUE(manager->mixer().getTrackInfo(track->trackId())->enabled);
    mapping.enabled = false;
    sub->setAudioExtraData(mapping);
    manager->updateTrackData();
    EXPECT_FALSE(manager->mixer().getTrackInfo(track->trackId())->enabled);
}

TEST_F(QZAudioManagerTest, GroupedTracksSoundAtTheirTimeOnTheEditTimeline) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    QZJWAudioTrack* track = edit->createAudioTrack(audio, 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    edit->addGroupAtIndex(0)->addTrack(track->trackId(), 1.0);
    EXPECT_EQ(firstSoundingBlock(*manager, 40), 30);

    // Saved and read back, it still starts at 1.0 s.
    auto reloaded = makeEdit(true, edit->internal()->toJsonString());
    ASSERT_EQ(reloaded->audioManager()->tracks().size(), 1u);
    EXPECT_EQ(firstSoundingBlock(*reloaded->audioManager(), 40), 30);

    // In a sub-composite whose time 0 sits at 2.0 s.
    auto other = makeEdit();
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    auto* sub = dynamic_cast<QZCompositeImpl*>(other->createComposite(64, 64, 120, &error));
    ASSERT_NE(sub, nullptr);
    QZJWAudioTrack* inner = sub->createAudioTrack(audio, 0.0, nullptr);
    ASSERT_NE(inner, nullptr);
    sub->addGroupAtIndex(0)->addTrack(inner->trackId(), 0.0);
    QZCompositeImpl::QZAudioExtraData mapping;
    mapping.offset = 2;
    mapping.start = 2;
    mapping.end = 4;
    sub->setAudioExtraData(mapping);
    EXPECT_EQ(firstSoundingBlock(*other->audioManager(), 70), 60);
}

TEST_F(QZAudioManagerTest, DocumentTracksWithoutGroupOrFileStaySilent) {
    auto edit = makeEdit();
    QZJWAudioTrack* track = edit->createAudioTrack(audio, 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    auto ungrouped = makeEdit(true, edit->internal()->toJsonString());
    ASSERT_EQ(ungrouped->audioManager()->tracks().size(), 1u);
    EXPECT_EQ(firstSoundingBlock(*ungrouped->audioManager(), 10), -1);

    // The file goes away: the track stays in the document, silent.
    edit->addGroupAtIndex(0)->addTrack(track->trackId(), 0.0);
    const std::string document = edit->internal()->toJsonString();
    std::remove(wavPath().c_str());
    std::unique_ptr<QZJWEditManager> missing;
    {
        Orvane::Test::LogCapture log;
        missing = makeEdit(true, document);
    }
    EXPECT_TRUE(missing->audioManager()->tracks().empty());
    QZJWTrack* kept = missing->track(track->trackId());
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->isValid());
    EXPECT_FALSE(kept->groupId().empty());
    EXPECT_EQ(firstSoundingBlock(*missing->audioManager(), 5), -1);
    EXPECT_NE(missing->internal()->toJsonString().find(wavPath()), std::string::npos);
    missing->deleteTrack(track->trackId());
    EXPECT_EQ(missing->track(track->trackId()), nullptr);
}

// The playback unit plays the edit's mix: on SDL's disk driver a grouped
// track at 0 s comes out as the file's own samples after the silence SDL
// writes before the device starts.
TEST_F(QZAudioManagerTest, ThePlaybackUnitPlaysTheEditMix) {
    Orvane::Test::DiskAudioOutput disk(dir.file("out.raw"));
    auto edit = makeEdit();
    QZJWAudioTrack* track = edit->createAudioTrack(audio, 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    edit->addGroupAtIndex(0)->addTrack(track->trackId(), 0.0);
    QZAudioManagerImpl* manager = edit->audioManager();
    manager->seek(0.0);

    const size_t wanted = 22050;
    std::vector<int16_t> samples;
    {
        Orvane::Audio::QZJWAudioPlayer player(manager);
        ASSERT_TRUE(player.valid());
        ASSERT_TRUE(player.start());
        samples = disk.waitForFrames(wanted);
        EXPECT_TRUE(player.stop());
    }
    ASSERT_GE(samples.size(), 2 * wanted);
    for (size_t k = 0; k < wanted; ++k) {
        ASSERT_EQ(samples[2 * k], Orvane::Test::indexSample(static_cast<int64_t>(k), 0)) << k;
        ASSERT_EQ(samples[2 * k + 1], Orvane::Test::indexSample(static_cast<int64_t>(k), 1)) << k;
    }
}

// A track's pitch reaches its sound: a stereo 440 Hz tone at pitch 2 comes
// out of the mix an octave up on both channels.
TEST_F(QZAudioManagerTest, ATracksPitchReachesTheMix) {
    const std::string tonePath = dir.file("tone.wav");
    std::vector<int16_t> tone(2 * 44100);
    for (size_t k = 0; k < tone.size() / 2; ++k) {
        tone[2 * k] = tone[2 * k + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * k / 44100));
    }
    ASSERT_TRUE(Orvane::Test::writePcmWav(tonePath, tone));
    auto edit = makeEdit();
    QZJWAudioTrack* track =
        edit->createAudioTrack(QZJWResource(QZJWResourceTypeAudio, tonePath), 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    edit->addGroupAtIndex(0)->addTrack(track->trackId(), 0.0);
    track->setPitch(2.0f);

    // Zero crossings per channel over blocks 3 to 14 (0.1 s to 0.5 s).
    QZAudioManagerImpl* manager = edit->audioManager();
    manager->start(kBlock);
    manager->seek(0.0);
    int crossings[2] = {0, 0};
    float last[2] = {0, 0};
    constexpr int kFirst = 3, kEnd = 15;
    for (int b = 0; b < kEnd; ++b) {
        std::vector<float*> channels = manager->getNextBlock(kBlock);
        for (int ch = 0; ch < 2 && b >= kFirst; ++ch) {
            for (int i = 0; i < kBlock; ++i) {
                crossings[ch] += (b > kFirst || i > 0) && (last[ch] < 0) != (channels[ch][i] < 0) ? 1 : 0;
                last[ch] = channels[ch][i];
            }
        }
        for (float* c : channels) {
            std::free(c);
        }
    }
    manager->stop();
    const double seconds = (kEnd - kFirst) * kBlock / 44100.0;
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(crossings[ch] / 2.0 / seconds, 880, 880 * 0.02) << "channel " << ch;
    }
}
