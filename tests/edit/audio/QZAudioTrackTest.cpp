/*
 * Tests how an audio track places itself in time, holds its settings to their ranges, reacts to a
 * group and survives being saved as JSON and read back. The fixture writes a ten-second WAV file
 * into a temporary folder, and the tests build tracks on it either directly or from JSON text. A
 * typical test calls setters, checks the getters or audioTrackInfo(), and may then send the track
 * through toJson and fromJson to check it again. Captured log text shows whether a value was
 * corrected or refused while loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "edit/audio/QZAudioTrackImpl.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace QZEdit;

namespace {

class QZAudioTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 441000 samples make ten seconds at 44100 Hz, and the expected times in the tests rest on
        // that length. A failed ASSERT here also keeps the test body from running on a resource
        // that did not load.
        ASSERT_TRUE(Orvane::Test::writeIndexWav(wavPath(), 441000));
        resource = QZJWResource(QZJWResourceTypeAudio, wavPath());
        ASSERT_TRUE(resource.isValid());
    }

    std::string wavPath() const { return dir.file("ten.wav"); }

    // A duration of 0 asks for the whole source: makeTrack() spans 0 to 10, makeTrack(4.0) spans 0
    // to 4.
    std::unique_ptr<QZAudioTrackImpl> makeTrack(double duration = 0.0) {
        return std::make_unique<QZAudioTrackImpl>(nullptr, resource, duration);
    }

    // The text is copied into the returned string before the local buffer goes out of scope.
    static std::string toJson(QZAudioTrackImpl& track) {
        rapidjson::StringBuffer buffer;
        QZJsonWriter writer(buffer);
        track.toJson(writer);
        return buffer.GetString();
    }

    // Parse errors are not checked here, so a test can hand the constructor JSON that is not even
    // an object. The document ends with this call, so the track must copy whatever it keeps from
    // it.
    static std::unique_ptr<QZAudioTrackImpl> fromJson(const std::string& text) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        return std::make_unique<QZAudioTrackImpl>(nullptr, document);
    }

    // The start is where the source's first sample would lie on the timeline, the in point is
    // where the track begins to show, and the out point is the in point plus the timeline
    // duration. With an offset, start and in differ by offset / speed.
    static void expectTimes(QZAudioTrackImpl& track, double start, double in, double out) {
        EXPECT_NEAR(track.trackStartTime(), start, 1e-5);
        EXPECT_NEAR(track.trackDisplayTime(), in, 1e-5);
        EXPECT_NEAR(track.trackDisplayTime() + track.trackDuration(), out, 1e-5);
    }

    // Declared before resource and therefore destroyed after it, so the folder object outlasts the
    // resource made from its file.
    Orvane::Test::ScopedTempDir dir;
    QZJWResource resource;
};

} // namespace

TEST_F(QZAudioTrackTest, TimingFollowsStartOffsetDurationAndSpeed) {
    auto whole = makeTrack();
    expectTimes(*whole, 0, 0, 10);
    EXPECT_EQ(whole->trackType(), QZJWTrackTypeAudio);
    EXPECT_DOUBLE_EQ(whole->trackSourceDuration(), 10.0);
    expectTimes(*makeTrack(4.0), 0, 0, 4);

    auto track = makeTrack();
    track->setStartTime(5);
    track->setOffsetTime(2);
    track->setDuration(3);
    // Start 5 plus offset 2 gives the in point 7, and duration 3 puts the out point at 10.
    expectTimes(*track, 5, 7, 10);
    EXPECT_NEAR(track->trackOffsetTime(), 2.0, 1e-6);
    EXPECT_NEAR(track->trackDuration(), 3.0, 1e-6);
    // The visible span is half open: 7 belongs to it and 10 does not, so two tracks placed end to
    // end do not overlap.
    EXPECT_TRUE(track->visibleAtTime(7.0));
    EXPECT_TRUE(track->visibleAtTime(9.99));
    EXPECT_FALSE(track->visibleAtTime(10.0));
    EXPECT_FALSE(track->visibleAtTime(6.99));
    // A new speed keeps the in point at 7 and moves the start to 7 - 2 / 2 = 6. The out point
    // becomes 7 + 3 / 2 = 8.5, and the ten-second source now lasts 5.
    track->setSpeed(2);
    expectTimes(*track, 6, 7, 8.5);
    EXPECT_DOUBLE_EQ(track->trackSourceDuration(), 5.0);

    // Speed 2, O 4, D 6: moving keeps the source window.
    auto moved = makeTrack();
    moved->setOffsetTime(4);
    moved->setDuration(6);
    moved->setSpeed(2);
    // The time given is the new in point, not the start. The start follows as 10 - 4 / 2 = 8 and
    // the out point as 10 + 6 / 2 = 13.
    moved->moveToTime(10);
    expectTimes(*moved, 8, 10, 13);
    rapidjson::Document saved;
    saved.Parse(toJson(*moved).c_str());
    // The document stores the start as if the offset ran at normal speed, 10 - 4 = 6, while the
    // getter gives 8. Loading has to convert it back, or the in point would shift with each save.
    EXPECT_DOUBLE_EQ(saved["start"].GetDouble(), 6.0);
}

TEST_F(QZAudioTrackTest, InPointSurvivesSaveAndReloadAtAnySpeed) {
    auto track = makeTrack();
    track->setOffsetTime(4);
    track->setSpeed(2);
    track->setStartTime(1);
    // The in point is 1 + 4 / 2 = 3. No duration was set and the offset does not shorten the
    // length, so the out point is 3 + 10 / 2 = 8.
    expectTimes(*track, 1, 3, 8);
    auto back = fromJson(toJson(*track));
    expectTimes(*back, 1, 3, 8);
    EXPECT_FLOAT_EQ(back->speed(), 2.0f);

    // With offset 0 the stored start and the timeline start agree, so 1 stays 1, and "dur" 4 at
    // speed 2 ends at 1 + 4 / 2 = 3.
    auto loaded = fromJson(R"({"type":3,"pack":")" + wavPath() + R"(","speed":2,"start":1,"offset":0,"dur":4})");
    EXPECT_TRUE(loaded->isValid());
    expectTimes(*loaded, 1, 1, 3);
}

TEST_F(QZAudioTrackTest, SettingsMarkTheTrackChangedOnlyWhenTheyChange) {
    auto track = makeTrack();
    track->setVolume(0.5f);
    track->markDirty(false);
    // A different float from 0.5f, but too near to count as a change. The start time of 1e-7
    // against 0 tests the same tolerance for a double.
    track->setVolume(0.5000001f);
    EXPECT_FALSE(track->isDirty());
    track->setStartTime(1e-7);
    EXPECT_FALSE(track->isDirty());
    track->setLoop(false);
    EXPECT_FALSE(track->isDirty());
    track->setLoop(true);
    EXPECT_TRUE(track->isDirty());

    track->markDirty(false);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // None of these may reach the track, 1e300 included although it is finite. One accepted value
    // would set the dirty flag, so a single check after the loop covers the setters together.
    for (double bad : {inf, -inf, nan, 1e300}) {
        track->setStartTime(bad);
        track->setOffsetTime(bad);
        track->setDuration(bad);
        track->moveToTime(bad);
        track->setFadeInDuration(bad);
        track->setVolume(static_cast<float>(bad));
        track->setSpeed(static_cast<float>(bad));
    }
    track->setSpeed(0.0f);
    track->setSpeed(-1.0f);
    EXPECT_FALSE(track->isDirty());
    rapidjson::Document document;
    // JSON has no number for infinity or NaN, so a stored one would show up as text that does not
    // parse.
    EXPECT_FALSE(document.Parse(toJson(*track).c_str()).HasParseError());
}

TEST_F(QZAudioTrackTest, EnableCombinesOwnAndGroupState) {
    auto track = makeTrack();
    EXPECT_TRUE(track->audioTrackInfo().enabled);
    track->markDirty(false);
    track->setEnable(false);
    EXPECT_FALSE(track->audioTrackInfo().enabled);
    EXPECT_TRUE(track->isDirty());
    track->addToGroup("g");
    EXPECT_FALSE(track->audioTrackInfo().enabled);
    EXPECT_EQ(track->groupId(), "g");
    // While in the group this switches the track on, but the off state set before joining must be
    // kept, because removeFromGroup brings it back.
    track->setEnable(true);
    EXPECT_TRUE(track->audioTrackInfo().enabled);
    track->removeFromGroup();
    EXPECT_FALSE(track->audioTrackInfo().enabled);
    EXPECT_EQ(track->groupId(), "");

    // The caller owns the raw pointer that clone returns. The copy gets an id of its own but takes
    // over the off state, so switching it off again is no change and leaves it clean.
    std::unique_ptr<QZAudioTrackImpl> copy(track->clone());
    EXPECT_NE(copy->trackId(), track->trackId());
    EXPECT_FALSE(copy->audioTrackInfo().enabled);
    copy->markDirty(false);
    copy->setEnable(false);
    EXPECT_FALSE(copy->enabled());
    EXPECT_FALSE(copy->isDirty());

    track->setEnable(false);
    auto reloaded = fromJson(toJson(*track));
    EXPECT_FALSE(reloaded->enabled());
    reloaded->addToGroup("g");
    EXPECT_FALSE(reloaded->audioTrackInfo().enabled);
    // Documents may carry "c_enable" in place of "enable"; its false must still switch the track
    // off.
    auto legacy = fromJson(R"({"pack":")" + wavPath() + R"(","c_enable":false})");
    EXPECT_FALSE(legacy->enabled());
}

TEST_F(QZAudioTrackTest, JsonRoundTripAndBadMembers) {
    auto track = makeTrack();
    track->setVolume(0.25f);
    track->setFadeInDuration(0.5);
    track->setFadeOutDuration(1.5);
    track->setPitch(1.25f);
    track->setLoop(true);
    const std::string text = toJson(*track);
    // rfind with position 0 can match at the beginning alone, so this is a prefix test. It pins
    // the order of the first members as well as their values.
    EXPECT_EQ(text.rfind(R"({"type":3,"pack":")" + wavPath() + R"(","id":")" + track->trackId() + R"(","enable":true,"start":0)", 0), 0u)
        << text;
    auto back = fromJson(text);
    EXPECT_EQ(back->trackId(), track->trackId());
    EXPECT_FLOAT_EQ(back->volume(), 0.25f);
    EXPECT_DOUBLE_EQ(back->fadeInDuration(), 0.5);
    EXPECT_DOUBLE_EQ(back->fadeOutDuration(), 1.5);
    EXPECT_FLOAT_EQ(back->pitch(), 1.25f);
    EXPECT_TRUE(back->loop());
    EXPECT_TRUE(back->isDirty());
    EXPECT_FALSE(back->audioTrackInfo().enabled);
    // Writing what was just read must give identical text, which also covers members that have no
    // check of their own here.
    EXPECT_EQ(toJson(*back), text);

    // Members of the wrong type, such as a string start, an array volume or a number for a flag,
    // have to leave the default in place instead of failing the load. The 1e39 fade lies beyond
    // float's range and ends as 0.
    const std::string badPack = R"({"type":3,"pack":"/gone/x.wav","id":"a","start":"1","dur":1e300,"vol":[1],)"
                                R"("speed":"2","loop":1,"enable":0,"fade_in":1e39})";
    rapidjson::Document document;
    document.Parse(badPack.c_str());
    Orvane::Test::LogCapture log;
    auto bad = std::make_unique<QZAudioTrackImpl>(nullptr, document);
    log.stop();
    ASSERT_FALSE(document.HasParseError());
    EXPECT_FALSE(bad->isValid());
    EXPECT_DOUBLE_EQ(bad->fadeInDuration(), 0.0);
    EXPECT_FLOAT_EQ(bad->volume(), 1.0f);
    EXPECT_FLOAT_EQ(bad->speed(), 1.0f);
    EXPECT_FALSE(bad->loop());
    EXPECT_TRUE(bad->enabled());
    // Written back with its path although the file is away.
    EXPECT_NE(toJson(*bad).find(R"("pack":"/gone/x.wav")"), std::string::npos);
    // Neither a document that is not an object nor a missing or mistyped "pack" may break the
    // constructor: the track is invalid but still gets an id.
    for (const char* junk : {"[]", "5", R"({"pack":7})", "{}"}) {
        auto odd = fromJson(junk);
        EXPECT_FALSE(odd->isValid()) << junk;
        EXPECT_FALSE(odd->trackId().empty()) << junk;
    }
}

TEST_F(QZAudioTrackTest, SequenceTextTracksReloadAsSequences) {
    const std::string text = R"({"sample_rate":44100,"channels":2,"width":16,"height":16,"fps":25,)"
                             R"("list":[{"duration":1.0,"path":")" + wavPath() + R"("}]})";
    // The resource is given the JSON text itself in place of a path. After a save, loading must
    // recognise such text as a sequence again and not take it for a file name.
    QZJWResource sequence(QZJWResourceTypeMedia, text);
    ASSERT_TRUE(sequence.isValid());
    QZAudioTrackImpl track(nullptr, sequence, 0.0);
    auto info = track.audioTrackInfo();
    ASSERT_EQ(info.sequenceData.audioList.size(), 1u);
    EXPECT_EQ(info.sequenceData.audioList[0].path, wavPath());
    EXPECT_EQ(info.sequenceData.sampleRate, 44100);
    expectTimes(track, 0, 0, 1);
    auto back = fromJson(toJson(track));
    EXPECT_TRUE(back->isValid());
    EXPECT_EQ(back->resource().fileType(), QZJWFileTypeVideoSequence);
    EXPECT_EQ(back->audioTrackInfo().sequenceData.audioList.size(), 1u);
}

// Pitch and speed from a document and from the setters: outside 1/16 to 16
// held to the nearer bound with a log line, 0 and below refused (the value
// stays), inside kept. Before, the document's 1e-9, 1e5 or 9.2e18 went to
// the mixer as they were.
TEST_F(QZAudioTrackTest, PitchAndSpeedAreHeldToTheirRange) {
    struct Case {
        const char* text; // as the document writes it
        double given;
        float held; // 0: refused, the default 1 stays
    };
    const Case cases[] = {
        {"1e-40", 1e-40, 1.0f / 16}, {"1e-9", 1e-9, 1.0f / 16}, {"1e-6", 1e-6, 1.0f / 16},
        {"0.0625", 0.0625, 1.0f / 16}, {"0.06", 0.06, 1.0f / 16}, {"0.5", 0.5, 0.5f},
        {"16", 16, 16},                {"16.5", 16.5, 16},         {"1e5", 1e5, 16},
        {"1e6", 1e6, 16},              {"1e9", 1e9, 16},           {"9.2e18", 9.2e18, 16},
        {"1e30", 1e30, 16},            {"1e300", 1e300, 16},       {"0", 0, 0},
        {"-3", -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const float expected = c.held > 0 ? c.held : 1.0f;
        Orvane::Test::LogCapture log;
        auto loaded = fromJson(R"({"type":3,"pack":")" + wavPath() + R"(","id":"a","pitch":)" + c.text +
                               R"(,"speed":)" + c.text + "}");
        const std::string text = log.stop();
        EXPECT_FLOAT_EQ(loaded->pitch(), expected);
        EXPECT_FLOAT_EQ(loaded->speed(), expected);
        EXPECT_FLOAT_EQ(loaded->audioTrackInfo().pitch, expected);
        if (c.held == 0) {
            EXPECT_NE(text.find("Audio track a: \"pitch\" "), std::string::npos) << text;
            EXPECT_NE(text.find("refused"), std::string::npos) << text;
        } else if (static_cast<float>(c.given) != c.held) {
            // Values already inside the range are not checked for a log line, and neither are the
            // exact bounds 0.0625 and 16, which a float holds without rounding.
            EXPECT_NE(text.find("Audio track a: \"pitch\" "), std::string::npos) << text;
            EXPECT_NE(text.find("held to"), std::string::npos) << text;
        }

        auto track = makeTrack();
        // Capped because 1e300 does not fit a float, whose largest value is about 3.4e38; 1e38 is
        // still far above the upper bound.
        const float given = static_cast<float>(std::min(c.given, 1e38));
        track->setPitch(given);
        track->setSpeed(given);
        EXPECT_FLOAT_EQ(track->pitch(), expected);
        EXPECT_FLOAT_EQ(track->speed(), expected);
    }
}

// A volume is held to 0..16 and a fade to 0..the track's length (here 2 s),
// read from a document or set, with a line; a longer fade would otherwise
// overflow the mixer's sample count and play the track louder.
TEST_F(QZAudioTrackTest, VolumeAndFadesAreHeldToTheirRange) {
    struct Case {
        const char* text; // as the document writes it
        double given;
        double volume;
        double fade;
    };
    const Case cases[] = {
        {"0.5", 0.5, 0.5, 0.5}, {"2", 2, 2, 2},        {"16", 16, 16, 2},      {"50000", 50000, 16, 2},
        {"1e6", 1e6, 16, 2},    {"1e30", 1e30, 16, 2}, {"-1e30", -1e30, 0, 0}, {"-3", -3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Orvane::Test::LogCapture log;
        auto loaded = fromJson(R"({"type":3,"pack":")" + wavPath() + R"(","id":"a","dur":2,"vol":)" + c.text +
                               R"(,"fade_in":)" + c.text + R"(,"fade_out":)" + c.text + "}");
        const std::string text = log.stop();
        // A negative volume or fade becomes 0, whereas a negative pitch or speed is refused and
        // leaves the old value.
        EXPECT_FLOAT_EQ(loaded->volume(), static_cast<float>(c.volume));
        EXPECT_FLOAT_EQ(static_cast<float>(loaded->fadeInDuration()), static_cast<float>(c.fade));
        EXPECT_FLOAT_EQ(static_cast<float>(loaded->fadeOutDuration()), static_cast<float>(c.fade));
        EXPECT_FLOAT_EQ(loaded->audioTrackInfo().volume, static_cast<float>(c.volume));
        // The line must be there exactly when the value was altered. For 16 the volume is kept
        // without one, while the fade is cut to 2 and has to be reported.
        EXPECT_EQ(text.find("Audio track a: \"vol\" ") != std::string::npos, c.given != c.volume) << text;
        EXPECT_EQ(text.find("Audio track a: \"fade_in\" ") != std::string::npos, c.given != c.fade) << text;

        auto track = makeTrack(2.0);
        track->setVolume(static_cast<float>(c.given));
        track->setFadeInDuration(c.given);
        track->setFadeOutDuration(c.given);
        EXPECT_FLOAT_EQ(track->volume(), static_cast<float>(c.volume));
        EXPECT_FLOAT_EQ(static_cast<float>(track->fadeInDuration()), static_cast<float>(c.fade));
        EXPECT_FLOAT_EQ(static_cast<float>(track->fadeOutDuration()), static_cast<float>(c.fade));
    }
    // Without "dur" the track sounds to its file's end (10 s): a fade
    // within that is kept, a longer one held to it.
    auto whole = fromJson(R"({"type":3,"pack":")" + wavPath() + R"(","id":"b","fade_in":4,"fade_out":60})");
    EXPECT_DOUBLE_EQ(whole->fadeInDuration(), 4.0);
    EXPECT_NEAR(whole->fadeOutDuration(), 10.0, 1e-3);
}
