// Values a host sets and a project document holds are bounded alike: times
// past what any timeline reaches, negative lengths, opacity outside 0..1,
// text sizes and choices outside their ranges, speed curves slower or
// faster than a speed may be, paths that hold a NUL,
// effect timing types the engine does not know, keyframe times whose
// content milliseconds pass 64 bits, transforms and fits that give no
// usable scale, splits that leave less than a frame, and edit sizes that
// draw nothing or more than a GL texture holds.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "TrackKindFixture.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZAudioTrack.h"
#include "host/QZBezierPath.h"
#include "host/QZGenericEffect.h"
#include "host/QZMediaTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrackGroup.h"
#include "support/LogCapture.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {
namespace {

// What a case reads back through the host's wrappers.
struct BoundSubjects {
    std::shared_ptr<QZMediaTrack> media;
    std::shared_ptr<QZAudioTrack> audio;
    std::shared_ptr<QZGenericEffect> effect;
};

class QZSetterBoundsTest : public TrackKindFixture {
protected:
    void SetUp() override {
        TrackKindFixture::SetUp();
        writeTestImage(dir.file("still.png"), TestImageFormat::PNG32, 16, 16,
                       [](int, int) { return Rgba8(10, 200, 30, 255); });
        std::vector<int16_t> pcm(44100 * 2, 1000);
        ASSERT_TRUE(writePcmWav(dir.file("tone.wav"), pcm, 2, 44100));
    }

    // A 64 x 64 edit at 20 fps of one still media track "m" (1 s, with a
    // generic effect) and one audio track "a"; the extra members go into
    // the media track's "base", the effect's "base" and the audio track, in
    // place of the default members of those names (a document gives each
    // member once). Without `keepGiven` the given members' names are left
    // out altogether: what their absence gives.
    BoundSubjects load(const std::string& mediaBase, const std::string& effectBase, const std::string& audio,
                       bool keepGiven = true) {
        const auto members = [keepGiven](std::vector<std::pair<std::string, std::string>> defaults,
                                         const std::string& given) {
            std::string text;
            for (const auto& member : defaults) {
                if (given.find("\"" + member.first + "\":") == std::string::npos) {
                    text += ",\"" + member.first + "\":" + member.second;
                }
            }
            return text + (keepGiven ? given : std::string());
        };
        const std::string document =
            R"({"options":{"width":64,"height":64,"fps":20},"composite":[],"base":{"dur_f":20,"tracks":[)"
            R"({"type":0,"base":{"id":"m")" +
            members({{"t_sta", "0.0"}, {"t_off", "0.0"}, {"t_dur", "1.0"}, {"mat", "[32,32,1,1,0,1]"}}, mediaBase) +
            R"(,"g_eff":{"gens":[{"base":{"type":8)" +
            members({{"start", "0.0"}, {"dur", "0.5"}, {"fo_type", "1"}, {"ext_type", "2"}}, effectBase) +
            R"(},"gen":{"g_type":1,"attr":{}}}]}},"media":{"speed":1.0,"pack":{"type":4,"w":16,"h":16,"path":")" +
            dir.file("still.png") + R"("}}},{"type":3,"pack":")" + dir.file("tone.wav") + R"(","id":"a")" +
            members({{"start", "0.0"}, {"offset", "0.0"}, {"dur", "1.0"}}, audio) +
            R"(}],"groups":[{"id":"g","tracks":["m","a"]}]}})";
        EXPECT_TRUE(QZEditManagerAccess::loadDocument(*manager, document));
        BoundSubjects s;
        s.media = wrap<QZMediaTrack>(engine()->track("m"));
        s.audio = wrap<QZAudioTrack>(engine()->track("a"));
        if (s.media != nullptr) {
            const auto effects = s.media->getGenericEffects();
            if (effects.has_value() && !effects->empty()) {
                s.effect = effects->front();
            }
        }
        EXPECT_NE(s.media, nullptr);
        EXPECT_NE(s.audio, nullptr);
        EXPECT_NE(s.effect, nullptr);
        return s;
    }
};

using BoundGetter = std::function<double(const BoundSubjects&)>;

const BoundGetter kReadTrackStart = [](const BoundSubjects& s) { return s.media->startTime(); };
const BoundGetter kReadTrackDuration = [](const BoundSubjects& s) { return s.media->duration(); };
const BoundGetter kReadOpacity = [](const BoundSubjects& s) { return static_cast<double>(s.media->opacity()); };
const BoundGetter kReadAudioStart = [](const BoundSubjects& s) { return s.audio->startTime(); };
const BoundGetter kReadAudioDuration = [](const BoundSubjects& s) { return s.audio->duration(); };
const BoundGetter kReadFollowType = [](const BoundSubjects& s) { return static_cast<double>(s.effect->followType()); };
const BoundGetter kReadExtendType = [](const BoundSubjects& s) { return static_cast<double>(s.effect->extendType()); };
const BoundGetter kReadEffectDuration = [](const BoundSubjects& s) { return s.effect->duration(); };

// A value refused leaves what was there; a value held gives the bound.
constexpr double kBoundUnchanged = std::numeric_limits<double>::quiet_NaN();

TEST_F(QZSetterBoundsTest, TheApiAndADocumentHoldOrRefuseTheSameValues) {
    struct Case {
        const char* what;
        std::function<void(const BoundSubjects&)> set;
        // The same value in a document (1 to 3, so that no document holds
        // a member twice): into the media track's base, the effect's base
        // or the audio track.
        int document;
        std::string mediaBase, effectBase, audio;
        BoundGetter get;
        double expected;
    };
    const Case cases[] = {
        {"track start 1e18", [](const BoundSubjects& s) { s.media->setStartTime(1e18); }, 1, R"(,"t_sta":1e18)", "",
         "", kReadTrackStart, kBoundUnchanged},
        {"track start -1e18", [](const BoundSubjects& s) { s.media->setStartTime(-1e18); }, 2, R"(,"t_sta":-1e18)",
         "", "", kReadTrackStart, kBoundUnchanged},
        {"track duration -1", [](const BoundSubjects& s) { s.media->setDuration(-1.0); }, 1, R"(,"t_dur":-1)", "", "",
         kReadTrackDuration, kBoundUnchanged},
        {"track duration 1e18", [](const BoundSubjects& s) { s.media->setDuration(1e18); }, 2, R"(,"t_dur":1e18)", "",
         "", kReadTrackDuration, kBoundUnchanged},
        {"opacity 5", [](const BoundSubjects& s) { s.media->setOpacity(5.0f); }, 1, R"(,"mat":[32,32,1,1,0,5])", "",
         "", kReadOpacity, 1.0},
        {"opacity -2", [](const BoundSubjects& s) { s.media->setOpacity(-2.0f); }, 2, R"(,"mat":[32,32,1,1,0,-2])",
         "", "", kReadOpacity, 0.0},
        {"audio start 1e18", [](const BoundSubjects& s) { s.audio->setStartTime(1e18); }, 1, "", "",
         R"(,"start":1e18)", kReadAudioStart, kBoundUnchanged},
        {"audio duration -1", [](const BoundSubjects& s) { s.audio->setDuration(-1.0); }, 1, "", "", R"(,"dur":-1)",
         kReadAudioDuration, kBoundUnchanged},
        {"follow type 99", [](const BoundSubjects& s) { s.effect->setFollowType(99); }, 1, "", R"(,"fo_type":99)", "",
         kReadFollowType, kBoundUnchanged},
        {"follow type 2^32 + 1", [](const BoundSubjects& s) { s.effect->setFollowType((uint64_t{1} << 32) + 1); }, 2,
         "", R"(,"fo_type":-1)", "", kReadFollowType, kBoundUnchanged},
        {"extend type 99", [](const BoundSubjects& s) { s.effect->setExtendType(99); }, 1, "", R"(,"ext_type":99)", "",
         kReadExtendType, kBoundUnchanged},
        {"effect duration -1", [](const BoundSubjects& s) { s.effect->setDuration(-1.0); }, 1, "", R"(,"dur":-1)", "",
         kReadEffectDuration, kBoundUnchanged},
        // Lengths between 0 (none) and a millisecond stretch times past any
        // bound when divided by.
        {"track duration 5e-324", [](const BoundSubjects& s) { s.media->setDuration(5e-324); }, 3,
         R"(,"t_dur":5e-324)", "", "", kReadTrackDuration, kBoundUnchanged},
        {"effect duration 5e-324", [](const BoundSubjects& s) { s.effect->setDuration(5e-324); }, 2, "",
         R"(,"dur":5e-324)", "", kReadEffectDuration, kBoundUnchanged},
    };
    // Through the API, on the document's own values; each case's value
    // stays, or the bound replaces it.
    std::vector<double> expected;
    {
        const BoundSubjects api = load("", "", "");
        ASSERT_NE(api.effect, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const double before = c.get(api);
            c.set(api);
            expected.push_back(std::isnan(c.expected) ? before : c.expected);
            EXPECT_DOUBLE_EQ(c.get(api), expected.back()) << "through the API";
        }
    }
    // Through a document: a refused member leaves what its absence gives.
    for (int document : {1, 2, 3}) {
        std::string mediaBase;
        std::string effectBase;
        std::string audio;
        for (const Case& c : cases) {
            if (c.document == document) {
                mediaBase += c.mediaBase;
                effectBase += c.effectBase;
                audio += c.audio;
            }
        }
        // One document is loaded at a time: read each, then compare.
        std::vector<double> got(std::size(cases));
        std::vector<double> withoutThem(std::size(cases));
        for (bool keepGiven : {true, false}) {
            const BoundSubjects read = load(mediaBase, effectBase, audio, keepGiven);
            ASSERT_NE(read.effect, nullptr);
            for (size_t i = 0; i < std::size(cases); ++i) {
                if (cases[i].document == document) {
                    (keepGiven ? got : withoutThem)[i] = cases[i].get(read);
                }
            }
        }
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].document == document) {
                const double wanted = std::isnan(cases[i].expected) ? withoutThem[i] : expected[i];
                EXPECT_DOUBLE_EQ(got[i], wanted) << cases[i].what << ", through a document";
            }
        }
    }
}

// The shortest length but 0 is a millisecond, less than a frame: it stays
// what it was set to once frames are drawn. Shorter lengths are refused in a
// line that gives the range taken.
TEST_F(QZSetterBoundsTest, AMillisecondLengthStaysAndShorterOnesAreToldTheRange) {
    const BoundSubjects s = load("", "", "");
    ASSERT_NE(s.effect, nullptr);
    s.media->setDuration(0.001);
    s.audio->setDuration(0.001);
    s.effect->setDuration(0.001);
    ASSERT_TRUE(manager->seek(0.0f));
    ASSERT_TRUE(manager->seek(0.5f));
    EXPECT_DOUBLE_EQ(kReadTrackDuration(s), 0.001);
    EXPECT_NEAR(kReadAudioDuration(s), 0.001, 1e-6); // held in single precision
    EXPECT_DOUBLE_EQ(kReadEffectDuration(s), 0.001);

    LogCapture log;
    s.audio->setDuration(0.0005);
    EXPECT_EQ(occurrences(log.stop(), "Audio track a: duration 0.0005 refused, not 0 or a number from 0.001 to 1e+09"),
              1u);
    EXPECT_NEAR(kReadAudioDuration(s), 0.001, 1e-6);
}

TEST_F(QZSetterBoundsTest, KeyframesTransformsFitsAndSplitsThatWouldOverflowAreRefused) {
    const BoundSubjects s = load("", "", "");
    ASSERT_NE(s.media, nullptr);
    // At 20 fps each part of a split keeps at least a frame (0.05 s).
    std::shared_ptr<QZTrackGroup> group = manager->group("g");
    ASSERT_NE(group, nullptr);
    const double length = s.media->duration();
    EXPECT_EQ(group->splitTrack("m", 0.01), nullptr);
    EXPECT_EQ(group->splitTrack("m", length - 0.01), nullptr);
    EXPECT_DOUBLE_EQ(s.media->duration(), length);
    EXPECT_NE(group->splitTrack("m", 0.05), nullptr);

    // A speed curve's ratio below 0 would make its fast parts run backwards.
    QZBezierPath curve;
    curve.moveToPoint(QZPoint{0.0, 1.0});
    curve.addLineToPoint(QZPoint{1.0, 3.0});
    s.media->setSpeedByCurve(curve, -5.0);
    EXPECT_FALSE(s.media->hasSpeedCurve());
    EXPECT_DOUBLE_EQ(s.media->speedCurveRatio(), 1.0);
    s.media->setSpeedByCurve(curve, 0.5);
    EXPECT_TRUE(s.media->hasSpeedCurve());
    EXPECT_DOUBLE_EQ(s.media->speedCurveRatio(), 0.5);

    // Content milliseconds past 64 bits (INT64_MAX itself, and 1e18 ms at
    // speed 16) have no key: refused, nothing stored.
    s.media->setSpeed(16.0f);
    for (const int64_t ms : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                             int64_t{1000000000000000000}}) {
        SCOPED_TRACE(ms);
        EXPECT_FALSE(s.media->addKeyframeData(0, ms, QZValue(0.5f), 0));
        EXPECT_FALSE(s.media->addKeyframeData(0, ms, QZValue(0.5f), std::nullopt));
    }
    EXPECT_TRUE(s.media->keyframesWithType(0).value_or(std::map<int64_t, QZKeyframeInfo>{}).empty());
    EXPECT_TRUE(s.media->addKeyframeData(0, 500, QZValue(0.5f), 0));

    // Finite numbers whose columns are longer than the largest float.
    const QZPoint scale = s.media->scale();
    s.media->setTransform(QZAffineTransform{3e38, 3e38, -3e38, 3e38, 0, 0});
    EXPECT_EQ(s.media->scale(), scale);
    // A margin wider than half the edit would turn the track over.
    s.media->fitToEditContext(false, 1000);
    EXPECT_EQ(s.media->scale(), scale);
    s.media->fitToEditContext(false, 0);
    EXPECT_DOUBLE_EQ(s.media->scale().x, 4.0); // 16 pixels into 64
    EXPECT_GT(s.media->scale().x, 0.0);

}

TEST_F(QZSetterBoundsTest, SpeedCurvesSlowerOrFasterThanAConstantSpeedMayBeAreRefused) {
    const BoundSubjects s = load("", "", "");
    ASSERT_NE(s.media, nullptr);
    const double length = s.media->duration();
    auto constant = [](double speed) {
        QZBezierPath curve;
        curve.moveToPoint(QZPoint{0.0, speed});
        curve.addLineToPoint(QZPoint{1.0, speed});
        return curve;
    };
    struct Case {
        double speed, ratio;
    };
    // Standing still or running backwards would hold a 1 s clip 100 s, and
    // so would 1/20: below the 1/16 a constant speed is held to.
    for (const Case& c : {Case{0.0, 1.0}, Case{-1.0, 1.0}, Case{0.05, 1.0}, Case{2.0, std::nan("")}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", ratio " << c.ratio);
        s.media->setSpeedByCurve(constant(c.speed), c.ratio);
        EXPECT_FALSE(s.media->hasSpeedCurve());
        EXPECT_DOUBLE_EQ(s.media->duration(), length);
    }
    s.media->setSpeedByCurve(constant(0.5), 1.0);
    EXPECT_TRUE(s.media->hasSpeedCurve());
    EXPECT_NEAR(s.media->duration(), 2.0 * length, 0.05);
}

TEST_F(QZSetterBoundsTest, TextSizesAndChoicesAreHeldOrRefusedByTheApiAndADocumentAlike) {
    using TextGetter = std::function<double(const QZTextTrack&)>;
    const TextGetter size = [](const QZTextTrack& t) { return static_cast<double>(t.fontSize()); };
    const TextGetter width = [](const QZTextTrack& t) { return static_cast<double>(t.strokeWidth()); };
    const TextGetter style = [](const QZTextTrack& t) { return static_cast<double>(t.strokeStyle()); };
    const TextGetter direction = [](const QZTextTrack& t) { return static_cast<double>(t.direction()); };
    const TextGetter alignment = [](const QZTextTrack& t) { return static_cast<double>(t.alignment()); };
    struct Case {
        const char* what;
        std::function<void(QZTextTrack&)> set;
        // The same value as a member of the document's "t_attr".
        const char* member;
        TextGetter get;
        double expected;
    };
    // 3e38 made the text ask for an atlas of 6e41 pixels.
    const Case cases[] = {
        {"font size -1", [](QZTextTrack& t) { t.setFontSize(-1.0f); }, R"("f_size":-1)", size, kBoundUnchanged},
        {"font size 0", [](QZTextTrack& t) { t.setFontSize(0.0f); }, R"("f_size":0)", size, kBoundUnchanged},
        {"font size 3e38", [](QZTextTrack& t) { t.setFontSize(3e38f); }, R"("f_size":3e38)", size, 4096.0},
        {"stroke width -1", [](QZTextTrack& t) { t.setStrokeWidth(-1.0f); }, R"("s_width":-1)", width,
         kBoundUnchanged},
        {"stroke width 3e38", [](QZTextTrack& t) { t.setStrokeWidth(3e38f); }, R"("s_width":3e38)", width, 1024.0},
        {"stroke style 99", [](QZTextTrack& t) { t.setStrokeStyle(99); }, R"("s_style":99)", style, kBoundUnchanged},
        {"stroke style 2^32 - 1", [](QZTextTrack& t) { t.setStrokeStyle(UINT32_MAX); }, R"("s_style":-1)", style,
         kBoundUnchanged},
        {"direction 99", [](QZTextTrack& t) { t.setDirection(99); }, R"("direct_t":99)", direction,
         kBoundUnchanged},
        {"direction 2^32 - 1", [](QZTextTrack& t) { t.setDirection(UINT32_MAX); }, R"("direct_t":4294967295)",
         direction, kBoundUnchanged},
        {"alignment 99", [](QZTextTrack& t) { t.setAlignment(99); }, R"("align_t":99)", alignment,
         kBoundUnchanged},
        {"alignment 2^32 - 1", [](QZTextTrack& t) { t.setAlignment(UINT32_MAX); }, R"("align_t":-1)", alignment,
         kBoundUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<QZTextTrack> api = manager->createTextTrack(1.0);
        ASSERT_NE(api, nullptr);
        const double before = c.get(*api);
        c.set(*api);
        const double expected = std::isnan(c.expected) ? before : c.expected;
        EXPECT_DOUBLE_EQ(c.get(*api), expected) << "through the API";

        rapidjson::Document value;
        value.Parse((std::string(R"({"type":2,"base":{"t_dur":1},"text_o":{"t_attr":{)") + c.member + "}}}").c_str());
        ASSERT_TRUE(value.IsObject());
        QZEdit::QZJW_ERROR_CODE error = QZEdit::QZJW_ERROR_FAILED;
        std::shared_ptr<QZTextTrack> read =
            wrap<QZTextTrack>(engine()->internal()->createTrackFromJson(value, &error));
        ASSERT_NE(read, nullptr);
        EXPECT_DOUBLE_EQ(c.get(*read), expected) << "through a document";
    }
}

TEST_F(QZSetterBoundsTest, PathsWithANulInsideAreRefused) {
    const BoundSubjects s = load("", "", "");
    ASSERT_NE(s.media, nullptr);
    // The file system would open "still.png" while the whole name is kept.
    const std::string still = dir.file("still.png");
    const std::string cut = still + std::string(1, '\0') + "other.png";
    EXPECT_EQ(manager->createMediaTrack(cut), nullptr);
    const std::optional<std::string> path = s.media->getFilePath();
    EXPECT_FALSE(s.media->setResourcePath(cut));
    EXPECT_EQ(s.media->getFilePath(), path);
    std::shared_ptr<QZTextTrack> text = manager->createTextTrack(1.0);
    ASSERT_NE(text, nullptr);
    const std::optional<std::string> font = text->fontFile();
    text->setFontFile(std::string("/usr/share/fonts/x.ttf") + std::string(1, '\0') + "y");
    EXPECT_EQ(text->fontFile(), font);
    // The same names whole are taken.
    EXPECT_NE(manager->createMediaTrack(still), nullptr);
    EXPECT_TRUE(s.media->setResourcePath(still));
}

TEST(QZSetterBounds, AnEditSizeThatDrawsNothingOrTooMuchIsRefused) {
    auto options = [](int width, int height, uint64_t scale) {
        std::shared_ptr<QZEditOptions> made = QZEditOptions::create();
        made->setWidth(width);
        made->setHeight(height);
        made->setFps(20);
        made->setScale(scale);
        return made;
    };
    // 2^31 - 1 at 200 % is held to the largest int, not wrapped round, and
    // so is any side at a scale past an int.
    EXPECT_EQ(options(INT_MAX, 64, 200)->outputWidth(), INT_MAX);
    for (const uint64_t scale : {(uint64_t{1} << 32) + 100, uint64_t{1000000000000000000}, UINT64_MAX}) {
        EXPECT_EQ(options(64, 64, scale)->outputWidth(), INT_MAX) << scale;
        EXPECT_EQ(options(64, 64, scale)->outputHeight(), INT_MAX) << scale;
    }
    EXPECT_EQ(options(1, 1, uint64_t{1} << 32)->outputWidth(), 42949672);
    struct Case {
        int width, height;
        uint64_t scale;
    };
    const Case refused[] = {
        {INT_MAX, 64, 200}, {16385, 64, 100}, {64, 64, 0}, {1, 64, 50}, {64, 0, 100},
        {10000, 64, 200},   {64, 64, (uint64_t{1} << 32) + 100},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        EXPECT_EQ(QZEditManager::create(options(c.width, c.height, c.scale)), nullptr);
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
