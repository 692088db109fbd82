/*
 * Checks what happens when compositions show one another in a long chain: how deep the chain is
 * drawn and heard, how often the limit is logged, and how speeds combine along it. The first tests
 * load a generated document whose base shows the outermost composite, each one showing the next
 * down to an empty one. The later tests build the same shape through host calls around a red
 * picture and a sound, so the centre pixel and the mixer tell whether the innermost composite was
 * reached. The base counts as one composition, so 63 composites below it still fit within the
 * limit of 64.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioTrackManager.h"
#include "audio/PlaybackFactors.h"
#include "composition/tree/RenderComp.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/model/QZJWTrackGroup.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "gpu/Driver.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"

using namespace QZEdit;

namespace {

// Part of the logged line. The tests count how often it occurs, so its wording has to match the
// log.
constexpr const char* kNestingLine = "nests deeper than 64 compositions, drawn empty";

// A document whose composite "cN" shows "cN-1" on one track at `speed`,
// down to "c0", which shows nothing; the base shows the last.
std::string chainDocument(int levels, double speed = 1.0) {
    // The JSON of one media track that shows composite number shown. The speed is written with six
    // decimals, which holds 1/16 (0.062500) exactly but would round a finer value.
    auto showing = [speed](const std::string& id, int shown) {
        return R"({"type":0,"base":{"id":")" + id + R"(","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"mat":[8,8,1,1,0,1]},)"
               R"("media":{"speed":)" + std::to_string(speed) + R"(,"pack":{"type":2,"comp":"c)" +
               std::to_string(shown) + R"("}}})";
    };
    std::string document = R"({"options":{"width":16,"height":16,"fps":30},"composite":[)";
    for (int i = 0; i < levels; ++i) {
        const std::string n = std::to_string(i);
        document += (i == 0 ? "" : ",");
        document += R"({"name":"c)" + n + R"(","width":16,"height":16,"dur_f":30,"fps":30,"tracks":[)";
        // c0 gets no track, here or in its group below, which ends the chain.
        if (i > 0) {
            document += showing("t" + n, i - 1);
        }
        document += R"(],"groups":[{"id":"g)" + n + R"(","tracks":[)" + (i > 0 ? "\"t" + n + "\"" : "") + "]}]}";
    }
    document += R"(],"base":{"dur_f":30,"tracks":[)" + showing("top", levels - 1) +
                R"(],"groups":[{"id":"gb","tracks":["top"]}]}})";
    return document;
}

// Runs `work` on a thread of `stackBytes` of stack.
void onSmallStack(size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    // Captures nothing, so it converts to the plain function pointer that pthread_create takes.
    // The work travels through the void pointer, which is why its const is cast away and given
    // back inside.
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST(QZCompositeNestingTest, ALongChainLoadsOnASmallStackAndIsCutPastTheNestingLimit) {
    // Sound mappings used to be handed down one call deeper per level.
    constexpr int kLevels = 1500;
    const std::string document = chainDocument(kLevels);
    std::string log;
    // 128 KiB over 1500 levels leaves about 87 bytes a level, so a walk that makes one call deeper
    // per composite would overflow the stack.
    onSmallStack(128 * 1024, [&] {
        Orvane::Test::LogCapture capture;
        auto edit = std::make_unique<QZEditManagerInternal>(QZJWOptions(16, 16, 30), document, false, 0, -1);
        // The limit affects drawing, not loading: composites past it still exist and can be looked
        // up.
        EXPECT_EQ(edit->composites().size(), static_cast<size_t>(kLevels));
        // The base draws 64 compositions deep: itself and c1499 down to c1437.
        for (int level : {kLevels - 1, kLevels - 63}) {
            QZCompositeImpl* kept = edit->composite("c" + std::to_string(level));
            ASSERT_NE(kept, nullptr);
            EXPECT_FALSE(kept->pastNestingLimit()) << level;
        }
        // c1436 is the first past the limit, as the 65th composition counted from the base. c0 is
        // the far end.
        for (int level : {kLevels - 64, kLevels - 65, 0}) {
            QZCompositeImpl* cut = edit->composite("c" + std::to_string(level));
            ASSERT_NE(cut, nullptr);
            EXPECT_TRUE(cut->pastNestingLimit()) << level;
        }
        // Tearing down the chain also has to fit on the small stack, and the capture is still
        // running, so lines logged by it are counted.
        edit.reset();
        log = capture.stop();
    });
    // The chain runs 1437 composites past the limit, c1436 down to c0, yet one line is expected
    // for the whole of it.
    EXPECT_EQ(Orvane::Test::occurrences(log, kNestingLine), 1u) << log.substr(0, 2000);
}

TEST(QZCompositeNestingTest, ACutChainDrawsWithTheOneLine) {
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::LogCapture capture;
    {
        // The base and 70 composites make 71 compositions. The inner scope ends before the capture
        // is read, so loading, three draws and teardown together may log the line once.
        QZEditManagerInternal edit(QZJWOptions(16, 16, 30), chainDocument(70), false, 0, -1);
        for (int frame = 0; frame < 3; ++frame) {
            edit.setCurrentFrame(frame);
            edit.draw();
        }
    }
    EXPECT_EQ(Orvane::Test::occurrences(capture.stop(), kNestingLine), 1u);
}

TEST(QZCompositeNestingTest, NestedSpeedsMultiplyWithinTheSoundRange) {
    Orvane::Test::ScopedGLContext gl;
    // A float product of 38 speeds of 1/16 is 0 and of 16 infinite.
    struct Case {
        double speed;
        int levels;
        double heard;
    };
    // A chain of n levels has n speeds: n - 1 tracks inside the composites and the base's own. So
    // 0.5 over 3 levels gives 0.125 and 4 over 2 gives 16, while 38 levels of 1/16 or 16 are held
    // to the ends of the sound range.
    for (const Case& c : {Case{1.0 / 16.0, 38, Orvane::Audio::kMinPlaybackFactor},
                          Case{16.0, 38, Orvane::Audio::kMaxPlaybackFactor}, Case{0.5, 3, 0.125},
                          Case{4.0, 2, 16.0}}) {
        QZEditManagerInternal edit(QZJWOptions(16, 16, 30), chainDocument(c.levels, c.speed), false, 0, -1);
        QZCompositeImpl* inner = edit.composite("c0");
        ASSERT_NE(inner, nullptr);
        // c0 is shown by a single track, so it has one showing, whose speed already includes all
        // the levels above it.
        ASSERT_EQ(inner->audioShowings().size(), 1u);
        EXPECT_DOUBLE_EQ(inner->audioShowings().front().speed, c.heard) << c.speed << " x" << c.levels;
        // The same through the API, one level after another.
        QZCompositeImpl* top = edit.composite("c" + std::to_string(c.levels - 1));
        ASSERT_NE(top, nullptr);
        auto* shown = dynamic_cast<QZMediaTrackImpl*>(edit.track("top"));
        ASSERT_NE(shown, nullptr);
        // Moves the speed away first, so that the second call is a real change that has to travel
        // down the chain to c0.
        shown->setSpeed(1.0);
        shown->setSpeed(c.speed);
        // Two speed changes later there is still one entry: a showing is replaced, not added to.
        ASSERT_EQ(inner->audioShowings().size(), 1u);
        EXPECT_DOUBLE_EQ(inner->audioShowings().front().speed, c.heard) << c.speed << " x" << c.levels;
    }
}

namespace {

// An edit whose innermost composite shows a red picture and plays a sound,
// nested by host calls under as many composites as a step asks for.
class QZCompositeNestingCallsTest : public ::testing::Test {
protected:
    static constexpr int kSize = 16;

    void SetUp() override { start(); }
    void TearDown() override { edit.reset(); }

    // A fresh edit holding only the innermost composite.
    void start() {
        // The pointers and the track id belong to the edit about to be destroyed, so they are
        // dropped along with it. Tests call start() again for a fresh edit.
        chain.clear();
        shownId.clear();
        edit.reset();
        QZJWOptions options(kSize, kSize, 30);
        // heard() asks the edit's audio manager, so sound has to be on.
        options.setEnableAudio(true);
        edit = std::make_unique<QZJWEditManager>(options, false, 0, -1);
        edit->setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
        edit->setDuration(1.0);
        const std::string picture = dir.file("red.png");
        ASSERT_TRUE(Orvane::Test::writeTestImage(picture, Orvane::Test::TestImageFormat::PNG32, kSize, kSize,
                                                 [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); }));
        const std::string sound = dir.file("sound.wav");
        ASSERT_TRUE(Orvane::Test::writeIndexWav(sound, 44100));
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        inner = edit->createComposite(30, &error);
        ASSERT_NE(inner, nullptr);
        ASSERT_NE(place(inner, QZJWResource(QZJWResourceTypeMedia, picture)), nullptr);
        QZJWAudioTrack* audio = inner->createAudioTrack(QZJWResource(QZJWResourceTypeAudio, sound), 1.0, &error);
        ASSERT_NE(audio, nullptr);
        // The group exists because place() just added one for the picture. The sound joins the
        // same group.
        inner->groupAtIndex(0)->addTrack(audio->trackId(), 0.0);
        soundId = audio->trackId();
        chain.push_back(inner);
    }

    // A media track of `shown` (a file or a composite) in `into`'s first group.
    QZJWTrack* place(QZJWComposite* into, const QZJWResource& shown) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        QZJWTrack* track = into->createMediaTrack(shown, 1.0, &error);
        if (track == nullptr) {
            return nullptr;
        }
        if (into->groupAtIndex(0) == nullptr) {
            into->addGroupAtIndex(0);
        }
        into->groupAtIndex(0)->addTrack(track, 0.0);
        return track;
    }
    // Composites shown one inside the next until `levels` nest below the
    // base, then the base shows the outermost in place of what it showed.
    void nest(int levels) {
        // The chain only grows. A smaller request reuses what is there and shows an inner member,
        // so levels must be at least 1. chain[0] is the innermost composite.
        while (static_cast<int>(chain.size()) < levels) {
            QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
            QZJWComposite* outer = edit->createComposite(30, &error);
            ASSERT_NE(outer, nullptr);
            ASSERT_NE(place(outer, QZJWResource(chain.back())), nullptr);
            chain.push_back(outer);
        }
        // The base takes the chain last, so the depth of composites linked earlier changes at this
        // point and not when they were linked.
        showFromBase(chain[static_cast<size_t>(levels) - 1]);
    }
    void showFromBase(QZJWComposite* shown) {
        // The previous track is removed first. Otherwise the base would go on showing a shorter or
        // longer chain beside the new one.
        if (!shownId.empty()) {
            edit->deleteTrack(shownId);
        }
        QZJWTrack* track = place(edit.get(), QZJWResource(shown));
        ASSERT_NE(track, nullptr);
        shownId = track->trackId();
    }

    // Reads the middle of the frame halfway through the one-second tracks. The background is
    // black, so red there means the innermost picture was drawn.
    Orvane::Test::Rgba8 drawnCentre() {
        edit->setCurrentTime(0.5);
        edit->draw();
        Orvane::Test::Rgba8 p;
        edit->beginReadContent();
        Orvane::Core::Driver::GL()->glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        edit->endReadContent();
        return p;
    }
    bool heard() {
        QZAudioManagerImpl* audio = edit->audioManager();
        // Brings the mixer up to date with the edit first; without this the answer could reflect
        // the previous nesting. A sound the mixer doesn't know counts as not heard, like a
        // disabled one.
        audio->updateTrackData();
        const Orvane::Audio::AudioTrackInfo* info = audio->mixer().getTrackInfo(soundId);
        return info != nullptr && info->enabled;
    }

    // Declared before the edit, and so destroyed after it: the GL context and the directory
    // outlast the edit that uses them.
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir{"orvane-nesting"};
    std::unique_ptr<QZJWEditManager> edit;
    QZJWComposite* inner = nullptr;
    std::vector<QZJWComposite*> chain;
    std::string soundId;
    std::string shownId;
};

} // namespace

TEST_F(QZCompositeNestingCallsTest, PastTheLimitNeitherDrawnNorHeardWhateverTheOrderOfCalls) {
    // The base draws itself and 63 composites below it.
    struct Step {
        int levels;
        bool shown;
    };
    // The depths go up and down across the limit, so a cut has to be lifted again as well as made.
    // Going from 200 to 63 leaves chain[63] still holding chain[62], but nothing shows chain[63]
    // from the base, so that longer path must not count.
    for (const Step& step : {Step{60, true}, Step{63, true}, Step{64, false}, Step{70, false}, Step{40, true},
                             Step{200, false}, Step{63, true}, Step{1, true}}) {
        nest(step.levels);
        const Orvane::Test::Rgba8 centre = drawnCentre();
        EXPECT_EQ(centre.r > 128, step.shown) << step.levels << " levels: " << centre;
        EXPECT_EQ(heard(), step.shown) << step.levels << " levels";
    }
}

TEST_F(QZCompositeNestingCallsTest, AChainMadeByCallsIsReadBackWholeAndCutAlike) {
    // Saved and read again (as a new edit size does), a chain made by calls
    // keeps every link, whatever order the composites' ids sort in.
    for (const int levels : {40, 70}) {
        start();
        nest(levels);
        // The size is unchanged, so the last argument is what forces the rebuild. Afterwards the
        // test uses the edit and the sound's id, not the composite pointers gathered before it.
        ASSERT_TRUE(edit->internal()->resetEditSize(kSize, kSize, true));
        // Strictly less, because the base takes one of the 64 places: 63 levels would be shown and
        // 64 would not.
        const bool shown = levels < Orvane::Core::RenderComp::kMaxNesting;
        EXPECT_EQ(drawnCentre().r > 128, shown) << levels << " levels";
        EXPECT_EQ(heard(), shown) << levels << " levels";
    }
}
