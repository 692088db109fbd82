/*
 * Tests an edit's audio manager from the making of tracks to the samples that come out. Most tests
 * build an edit with makeEdit, create tracks from a WAV file whose samples are known by index, and
 * place them in groups, which give them their time. They then either read the mixer's entries
 * after updateTrackData or pull blocks and compare the samples. Composites get special care, since
 * one track inside them can be heard through several showings, up to a limit. One test plays
 * through SDL's disk driver to cover the playback unit as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "audio/QZJWAudioPlayer.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZCompositeImpl.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/model/QZJWTrackGroup.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"
#include "support/media/DiskAudio.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace QZEdit;

namespace {

constexpr int kBlock = 1470; // one frame at 30 fps
// A little over six steps of 16-bit sound, one step being 1/32768 or about 3.05e-5.
constexpr float kSampleTolerance = 2e-4f;

// Gives each test a fresh folder with a 3 s index file and a valid resource for it. Tests may
// delete the file, as SetUp writes a new one for the next.
class QZAudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Orvane::Test::writeIndexWav(wavPath(), 44100 * 3));
        audio = QZJWResource(QZJWResourceTypeAudio, wavPath());
        ASSERT_TRUE(audio.isValid());
    }

    std::string wavPath() const { return dir.file("index.wav"); }

    // Builds an edit at 30 fps, empty or read from a saved document. The duration is set after the
    // document is loaded, so 300 frames (10 s) holds in both cases.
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
        // Starting over from 0 makes the answer independent of what was pulled before. The loop
        // ends at the first block with sound and leaves the rest unpulled.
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
                // The tests place tracks on block boundaries, so the first block with sound must
                // have it from its first sample. A zero here means that the track came in
                // somewhere inside the block.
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

    // Declared first, so it is destroyed last. The edits are locals of the test bodies and are
    // gone by then, which leaves the GL context in place for as long as they live.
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
    // Checks one block of 1024 samples and frees it. A failing ASSERT leaves only this lambda, not
    // the test.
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
    // With sound switched off the edit has no audio manager at all, and creating a track reports
    // that as an error of its own, even for a valid resource.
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
    // The resource is made while the file exists, so it passes the validity check. Deleting the
    // file afterwards moves the failure to the opening of the track, hence FAILED and not
    // INVALID_RESOURCE.
    QZJWResource gone(QZJWResourceTypeAudio, doomed);
    ASSERT_TRUE(gone.isValid());
    std::remove(doomed.c_str());
    {
        // Takes in the log lines of the expected failure; the block ends the capture straight
        // after the call.
        Orvane::Test::LogCapture log;
        EXPECT_EQ(edit->createAudioTrack(gone, 0.0, &error), nullptr);
    }
    EXPECT_EQ(error, QZJW_ERROR_FAILED);
    // None of the refused calls may leave a half-made track behind, neither in the manager nor in
    // the edit.
    EXPECT_TRUE(manager->tracks().empty());
    EXPECT_TRUE(edit->tracks().empty());
}

TEST_F(QZAudioManagerTest, TracksAreListedByIdAndLeaveTheMixerWithTheComposite) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        // Starts as FAILED so that the check below proves that a successful call writes NONE.
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        QZJWAudioTrack* track = edit->createAudioTrack(audio, 1.0, &error);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        ids.push_back(track->trackId());
    }
    auto listed = manager->tracks();
    ASSERT_EQ(listed.size(), 4u);
    // Strictly rising ids mean that the list is sorted and has no duplicates. The order of
    // creation is not what is checked.
    for (size_t i = 1; i < listed.size(); ++i) {
        EXPECT_LT(listed[i - 1]->trackId(), listed[i]->trackId());
    }
    QZJWTrack* copy = edit->cloneTrack(ids[0]);
    ASSERT_NE(copy, nullptr);
    // A clone is registered under its own id and has its own entry in the mixer.
    EXPECT_NE(manager->track(copy->trackId()), nullptr);
    EXPECT_NE(manager->mixer().getTrackInfo(copy->trackId()), nullptr);

    edit->deleteTrack(ids[1]);
    EXPECT_EQ(manager->track(ids[1]), nullptr);
    EXPECT_EQ(manager->mixer().getTrackInfo(ids[1]), nullptr);
    // An unknown id is ignored. The count is 4 made, plus 1 clone, minus 1 deleted, which is 4.
    manager->removeTrack("unknown");
    EXPECT_EQ(manager->tracks().size(), 4u);
}

TEST_F(QZAudioManagerTest, EachShowingOfACompositeReachesTheMixer) {
    auto edit = makeEdit();
    // Replaces the 10 s of makeEdit by 900 / 30 = 30 s, to make room for showings at 10 s and 20
    // s.
    edit->setDurationInFrame(900);
    QZAudioManagerImpl* manager = edit->audioManager();
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    auto* sub = dynamic_cast<QZCompositeImpl*>(edit->createComposite(64, 64, 900, &error));
    ASSERT_NE(sub, nullptr);
    QZJWResource longer(QZJWResourceTypeAudio, wavPath());
    QZJWAudioTrack* track = sub->createAudioTrack(longer, 0.0, &error);
    ASSERT_NE(track, nullptr);
    // Far longer than the 3 s file, so that the track spans the part each showing takes: 5 s at
    // speed 2 covers 10 s of the composite.
    track->setDuration(20.0);
    sub->addGroupAtIndex(0)->addTrack(track->trackId(), 0.0);
    // The base (30 s) shows the composite from 10 s to 15 s at twice its
    // speed.
    QZJWTrackGroup* lane = edit->addGroupAtIndex(0);
    // Places one showing at the given second of the base. It uses EXPECT because a lambda that
    // returns a value can't use ASSERT; the callers check the pointer again.
    auto showAt = [&](double seconds) {
        auto* shown =
            dynamic_cast<QZMediaTrackImpl*>(edit->createMediaTrack(QZJWResource(sub), 10.0, &error));
        EXPECT_NE(shown, nullptr);
        if (shown != nullptr) {
            shown->setSpeed(2.0);
            lane->addTrack(shown, seconds);
            shown->setDuration(5.0);
        }
        return shown;
    };
    QZMediaTrackImpl* first = showAt(10.0);
    ASSERT_NE(first, nullptr);
    // The mixer's entries are brought up to date here, so this call comes after each change to the
    // showings and before the mixer is read.
    manager->updateTrackData();
    const Orvane::Audio::AudioTrackInfo* info = manager->mixer().getTrackInfo(track->trackId());
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->start, 10.0f);
    EXPECT_FLOAT_EQ(info->inPoint, 10.0f);
    EXPECT_FLOAT_EQ(info->outPoint, 15.0f);
    EXPECT_FLOAT_EQ(info->speed, 2.0f);
    EXPECT_TRUE(info->enabled);
    EXPECT_EQ(manager->mixer().allTracks().size(), 1u);

    // A second showing from 20 s plays the track again there, as a mixer
    // entry of its own; the first keeps its place.
    QZMediaTrackImpl* second = showAt(20.0);
    ASSERT_NE(second, nullptr);
    manager->updateTrackData();
    // Only one of the two entries can go by the track's own id, so all entries are walked. The
    // starts are sorted because the order in the mixer doesn't matter here.
    std::vector<float> starts;
    for (const Orvane::Audio::AudioTrack& entry : manager->mixer().allTracks()) {
        EXPECT_TRUE(entry.info.enabled);
        EXPECT_FLOAT_EQ(entry.info.outPoint - entry.info.inPoint, 5.0f);
        starts.push_back(entry.info.start);
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<float>{10.0f, 20.0f}));

    // The first showing disabled: the track plays in the second alone.
    first->setEnable(false);
    manager->updateTrackData();
    ASSERT_EQ(manager->mixer().allTracks().size(), 1u);
    // The entry with the track's own id is not bound to one showing: it moves from 10 s to 20 s
    // once the second is the only one left.
    EXPECT_FLOAT_EQ(manager->mixer().getTrackInfo(track->trackId())->start, 20.0f);
    EXPECT_TRUE(manager->mixer().getTrackInfo(track->trackId())->enabled);
    // Shown nowhere: its own entry stays, silent.
    second->setEnable(false);
    manager->updateTrackData();
    ASSERT_EQ(manager->mixer().allTracks().size(), 1u);
    EXPECT_FALSE(manager->mixer().getTrackInfo(track->trackId())->enabled);
    // Every entry leaves with the track.
    first->setEnable(true);
    second->setEnable(true);
    manager->updateTrackData();
    EXPECT_EQ(manager->mixer().allTracks().size(), 2u);
    // Deleting the track clears both of its entries at once, without another updateTrackData.
    sub->deleteTrack(track->trackId());
    EXPECT_TRUE(manager->mixer().allTracks().empty());
}

TEST_F(QZAudioManagerTest, ACompositeIsHeardInAtMostSixteenShowingsAtOnce) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    // c0 holds the sound; each of c1 to c5 shows the one below twice, the
    // base shows c5: 32 showings of c0.
    std::vector<QZJWComposite*> chain{edit->createComposite(300, &error)};
    ASSERT_NE(chain[0], nullptr);
    QZJWAudioTrack* sound = chain[0]->createAudioTrack(audio, 0.0, &error);
    ASSERT_NE(sound, nullptr);
    chain[0]->addGroupAtIndex(0)->addTrack(sound->trackId(), 0.0);
    std::vector<std::vector<QZJWTrack*>> pairs;
    // Ends with six composites, c0 to c5. The showings in pairs[i] lie inside chain[i + 1] and
    // show chain[i]; with five levels of two, c0 is reached 2^5 = 32 times.
    while (chain.size() < 6) {
        QZJWComposite* outer = edit->createComposite(300, &error);
        ASSERT_NE(outer, nullptr);
        QZJWTrackGroup* lane = outer->addGroupAtIndex(0);
        pairs.emplace_back();
        for (int i = 0; i < 2; ++i) {
            QZJWTrack* shown = outer->createMediaTrack(QZJWResource(chain.back()), 10.0, &error);
            ASSERT_NE(shown, nullptr);
            // Both showings start at 0 in the same group, so they overlap fully and all 32 are
            // heard at the same moment.
            lane->addTrack(shown, 0.0);
            pairs.back().push_back(shown);
        }
        chain.push_back(outer);
    }
    // Covers the step that brings the whole chain into the base. The result is tested with a plain
    // if first, so that the capture is stopped before an ASSERT could leave the test.
    Orvane::Test::LogCapture capture;
    QZJWTrack* top = edit->createMediaTrack(QZJWResource(chain.back()), 10.0, &error);
    if (top != nullptr) {
        edit->addGroupAtIndex(0)->addTrack(top, 0.0);
    }
    const std::string log = capture.stop();
    ASSERT_NE(top, nullptr);
    // One line for the whole composite, not one for each showing that is left out.
    EXPECT_EQ(
        Orvane::Test::occurrences(log, "is shown more than 16 times at once; its sound plays in the earliest 16 at each moment only"),
        1u)
        << log;
    auto* inner = static_cast<QZCompositeImpl*>(chain[0]);
    // Fewer showings after a level loses one of its two.
    struct Step {
        // The level whose pair loses a showing; pairs.size() is past the end and removes nothing.
        size_t level;
        size_t heard;
    };
    // The removals add up. At first 32 showings are cut to 16; with one gone from c5, 1 × 2 × 2 ×
    // 2 × 2 = 16 remain and all fit; with one gone from c2 as well, 8 are left.
    for (const Step& step : {Step{pairs.size(), 16}, Step{4, 16}, Step{1, 8}}) {
        if (step.level < pairs.size()) {
            // The showings of pairs[level] belong to the next composite up, hence the + 1.
            chain[step.level + 1]->groupAtIndex(0)->removeTrack(pairs[step.level][0]->trackId());
        }
        manager->updateTrackData();
        EXPECT_EQ(inner->audioShowings().size(), step.heard) << step.level;
        EXPECT_EQ(manager->mixer().allTracks().size(), step.heard) << step.level;
    }
    // Its track gone, no entry is left.
    chain[0]->deleteTrack(sound->trackId());
    EXPECT_TRUE(manager->mixer().allTracks().empty());
}

// Tests the choice of showings on plain data, without an edit or a mixer. The function works on
// the vector in place: it sorts by start, drops what is over a limit, and its return value tells
// which limit applied.
TEST(QZCompositeShowingsChoice, EveryShowingInTimeIsHeardAndAtOnceTheEarliest) {
    using Showing = QZCompositeImpl::QZAudioExtraData;
    using Cut = QZCompositeImpl::ShowingsCut;
    // Showings of `length` s, the k-th from k × `step` s, handed over in a
    // shuffled order (as tracks' ids would give them).
    auto make = [](size_t count, double step, double length) {
        std::vector<Showing> showings;
        for (size_t k = 0; k < count; ++k) {
            Showing showing;
            showing.start = showing.offset = step * static_cast<double>(k);
            showing.end = showing.start + length;
            showings.push_back(showing);
        }
        // A fixed shuffle, the same on each run. It only swaps elements, so no showing is lost or
        // doubled whatever the count.
        for (size_t k = 0; k < count; ++k) {
            std::swap(showings[k], showings[(k * 7919 + 13) % count]);
        }
        return showings;
    };
    struct Case {
        const char* name;
        size_t count;
        double step;
        double length;
        size_t heard;
        Cut cut;
    };
    // With a step of 0.25 s and a length of 0.2 s nothing overlaps. At a step of 0.01 s the last
    // of 20 starts at 0.19 s, long before the first ends at 10 s, so 16 stay. In pairs at most two
    // sound together, so all 40 stay although they are more than 16. The last case never overlaps
    // but meets the limit of 1024 in all.
    const Case cases[] = {
        {"20 one after another", 20, 0.25, 0.2, 20, Cut::None},
        {"20 overlapping", 20, 0.01, 10.0, 16, Cut::AtOnce},
        {"40 in pairs", 40, 0.1, 0.15, 40, Cut::None},
        {"2000 one after another", 2000, 1.0, 0.5, 1024, Cut::InAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Showing> showings = make(c.count, c.step, c.length);
        EXPECT_EQ(QZCompositeImpl::heardShowings(showings), c.cut);
        ASSERT_EQ(showings.size(), c.heard);
        // The earliest, in order of start.
        for (size_t k = 0; k < showings.size(); ++k) {
            // The k-th one left must start at k × step, which holds only if the shuffle was undone
            // and the cut fell on the latest ones.
            EXPECT_DOUBLE_EQ(showings[k].start, c.step * static_cast<double>(k)) << k;
        }
    }
}

TEST_F(QZAudioManagerTest, GroupedTracksSoundAtTheirTimeOnTheEditTimeline) {
    auto edit = makeEdit();
    QZAudioManagerImpl* manager = edit->audioManager();
    QZJWAudioTrack* track = edit->createAudioTrack(audio, 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    edit->addGroupAtIndex(0)->addTrack(track->trackId(), 1.0);
    // Blocks are one frame long, so 1.0 s is 30 blocks and the sound begins in the block with
    // index 30. Pulling 40 leaves room to notice a late start.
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
    // The track sits at 0 in the composite, so the whole delay comes from the showing placed at
    // 2.0 s: 2 × 30 = block 60.
    sub->addGroupAtIndex(0)->addTrack(inner->trackId(), 0.0);
    QZJWTrack* showing = other->createMediaTrack(QZJWResource(sub), 2.0, &error);
    ASSERT_NE(showing, nullptr);
    other->addGroupAtIndex(0)->addTrack(showing, 2.0);
    EXPECT_EQ(firstSoundingBlock(*other->audioManager(), 70), 60);
}

TEST_F(QZAudioManagerTest, DocumentTracksWithoutGroupOrFileStaySilent) {
    auto edit = makeEdit();
    QZJWAudioTrack* track = edit->createAudioTrack(audio, 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    // The document holds the track but no group for it. After loading it is listed by the audio
    // manager, yet it has no place on the timeline and gives no sound.
    auto ungrouped = makeEdit(true, edit->internal()->toJsonString());
    ASSERT_EQ(ungrouped->audioManager()->tracks().size(), 1u);
    EXPECT_EQ(firstSoundingBlock(*ungrouped->audioManager(), 10), -1);

    // The file goes away: the track stays in the document, silent.
    edit->addGroupAtIndex(0)->addTrack(track->trackId(), 0.0);
    // Saved while the file is still there, so that the document names a path that is gone by the
    // time it is loaded.
    const std::string document = edit->internal()->toJsonString();
    std::remove(wavPath().c_str());
    std::unique_ptr<QZJWEditManager> missing;
    {
        Orvane::Test::LogCapture log;
        missing = makeEdit(true, document);
    }
    // The two lists differ here: the audio manager has nothing to play, while the edit keeps the
    // track as invalid, still in its group.
    EXPECT_TRUE(missing->audioManager()->tracks().empty());
    QZJWTrack* kept = missing->track(track->trackId());
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->isValid());
    EXPECT_FALSE(kept->groupId().empty());
    EXPECT_EQ(firstSoundingBlock(*missing->audioManager(), 5), -1);
    // Saving again writes the path once more, so loading without the file doesn't drop the
    // reference from the document.
    EXPECT_NE(missing->internal()->toJsonString().find(wavPath()), std::string::npos);
    // The track can be deleted even though the audio manager has no counterpart for it.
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

    // Half a second at 44100 Hz, counted in frames of two samples.
    const size_t wanted = 22050;
    std::vector<int16_t> samples;
    {
        // The player reads from the manager through a pointer, so its block ends before the edit
        // goes out of scope.
        Orvane::Audio::QZJWAudioPlayer player(manager);
        ASSERT_TRUE(player.valid());
        ASSERT_TRUE(player.start());
        samples = disk.waitForFrames(wanted);
        EXPECT_TRUE(player.stop());
    }
    ASSERT_GE(samples.size(), 2 * wanted);
    for (size_t k = 0; k < wanted; ++k) {
        // Compared without a tolerance: the 16-bit samples must survive the way through the mix
        // and back unchanged. Frame k has its first channel at 2k and its second at 2k + 1.
        ASSERT_EQ(samples[2 * k], Orvane::Test::indexSample(static_cast<int64_t>(k), 0)) << k;
        ASSERT_EQ(samples[2 * k + 1], Orvane::Test::indexSample(static_cast<int64_t>(k), 1)) << k;
    }
}

// A track's pitch reaches its sound: a stereo 440 Hz tone at pitch 2 comes
// out of the mix an octave up on both channels.
TEST_F(QZAudioManagerTest, ATracksPitchReachesTheMix) {
    const std::string tonePath = dir.file("tone.wav");
    // One second of stereo, with the same value on both channels.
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
    // The first three blocks are pulled but not counted, which leaves out the beginning, where the
    // pitch change may not have settled.
    constexpr int kFirst = 3, kEnd = 15;
    for (int b = 0; b < kEnd; ++b) {
        std::vector<float*> channels = manager->getNextBlock(kBlock);
        for (int ch = 0; ch < 2 && b >= kFirst; ++ch) {
            for (int i = 0; i < kBlock; ++i) {
                // Counts a change of sign against the sample before, which may lie in the previous
                // block. The very first counted sample has nothing before it and is left out.
                crossings[ch] += (b > kFirst || i > 0) && (last[ch] < 0) != (channels[ch][i] < 0) ? 1 : 0;
                last[ch] = channels[ch][i];
            }
        }
        for (float* c : channels) {
            std::free(c);
        }
    }
    manager->stop();
    // Twelve blocks: 12 × 1470 / 44100 = 0.4 s.
    const double seconds = (kEnd - kFirst) * kBlock / 44100.0;
    for (int ch = 0; ch < 2; ++ch) {
        // A sine crosses zero twice in each period, so 880 Hz gives about 704 crossings in 0.4 s,
        // and 704 / 2 / 0.4 = 880. The unshifted 440 Hz would give about 352, far outside the 2
        // percent allowed.
        EXPECT_NEAR(crossings[ch] / 2.0 / seconds, 880, 880 * 0.02) << "channel " << ch;
    }
}
