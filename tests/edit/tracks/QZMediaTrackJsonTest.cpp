/*
 * Writes tracks and whole edits to JSON, reads them back and compares the texts or the track's
 * state, then feeds the reader hand-written documents with bad or oversized members. text() writes
 * one track, and load() opens an edit from a full document at a size of the caller's choice, which
 * need not be the one the document declares. Comparing whole texts catches a member that is
 * written differently after a round trip, and the getters then show that the values arrived in the
 * right fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <functional>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/tracks/EditPixelFixture.h"
#include "edit/tracks/QZMediaAudio.h"
#include "foundation/PathPointLimits.h"
#include "support/LogCapture.h"
#include "support/media/TestVideo.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::EditPixelFixture;

namespace {

class QZMediaTrackJsonTest : public EditPixelFixture {
protected:
    static std::string text(QZRenderTrackImpl* track) {
        rapidjson::StringBuffer buffer;
        QZJsonWriter writer(buffer);
        track->toJson(writer);
        return buffer.GetString();
    }
    // Parse() copies the strings into the document, so the result outlives the text it came from.
    // A syntax error is not reported here: a caller that cares must ask HasParseError().
    static rapidjson::Document parse(const std::string& json) {
        rapidjson::Document document;
        document.Parse(json.c_str());
        return document;
    }
    static std::unique_ptr<QZEditManagerInternal> load(const std::string& json, int width, int height) {
        return std::unique_ptr<QZEditManagerInternal>(
            new QZEditManagerInternal(QZJWOptions(width, height, 30), json, false, 0, -1));
    }
    // Gives null when the composite holds no track, more than one, or one of another kind, so
    // callers assert on it first.
    static QZMediaTrackImpl* onlyTrack(QZCompositeImpl* composite) {
        auto tracks = composite->tracks();
        return tracks.size() == 1 ? dynamic_cast<QZMediaTrackImpl*>(tracks.begin()->second) : nullptr;
    }
};

QZJWAffine affine(float a, float b, float c, float d, float tx, float ty) {
    QZJWAffine t;
    t.a = a;
    t.b = b;
    t.c = c;
    t.d = d;
    t.tx = tx;
    t.ty = ty;
    return t;
}

} // namespace

TEST_F(QZMediaTrackJsonTest, CropAndMaskTransformsKeepTheirOrders) {
    QZMediaTrackImpl* track = place(solid("red.png", 64, 64, Rgba8(255, 0, 0, 255)), 2.0);
    const QZJWAffine t = affine(1, 2, 3, 4, 5, 6);
    track->setCropData(32, 16, t);
    QZJWShape shape;
    shape.rect(0, 0, 10, 10);
    track->setMaskShape(shape);
    track->setMaskTransform(t);
    track->setMaskShapeInverse(true);
    const std::string first = text(track);
    rapidjson::Document document = parse(first);
    const rapidjson::Value& crop = document["media"]["crop"]["affine"];
    const rapidjson::Value& mask = document["media"]["mask"]["affine"];
    // The crop is written row by row, as a, c, tx, b, d, ty, while the mask is written as a, b, c,
    // d, tx, ty. Both orders are part of the format: a reader that used one for both would turn
    // the 2 and the 3 around.
    const double cropOrder[6] = {1, 3, 5, 2, 4, 6};
    for (rapidjson::SizeType i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(crop[i].GetDouble(), cropOrder[i]) << i;
        EXPECT_DOUBLE_EQ(mask[i].GetDouble(), static_cast<double>(i + 1)) << i;
    }
    QZMediaTrackImpl reread(edit->internal(), document);
    const QZJWAffine c = reread.cropTransform();
    EXPECT_EQ(std::vector<float>({c.a, c.b, c.c, c.d, c.tx, c.ty}), std::vector<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(reread.isMaskShapeInverse());
    // Only the text from "media" onwards is compared, so differences before it pass. If the member
    // were missing, find() would give npos and substr() would throw, which also fails the test.
    EXPECT_EQ(text(&reread).substr(text(&reread).find("\"media\"")), first.substr(first.find("\"media\"")));
}

TEST_F(QZMediaTrackJsonTest, AProjectReadsBackAsItWasWritten) {
    Orvane::Test::TestVideoParams params;
    params.frames = 90;
    params.codec = "mpeg4";
    params.withAudio = true;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), params));
    ASSERT_TRUE(Orvane::Test::writeTestAudio(dir.file("music.m4a"), 2.0));

    QZJWComposite* sub = edit->createComposite(150, nullptr);
    ASSERT_NE(place(solid("green.png", 16, 16, Rgba8(0, 255, 0, 255)), 2.0, 0, sub), nullptr);
    QZMediaTrackImpl* nested = place(QZJWResource(sub), 2.0, 1);
    nested->setTrackScale(0.5f, 0.5f);

    QZMediaTrackImpl* clip = place(QZJWResource(QZJWResourceTypeMedia, dir.file("clip.mp4")), 3.0, 0);
    ASSERT_NE(clip->mediaAudio(), nullptr);
    // This clip takes a speed curve, a freeze, a crop, a mask and sound settings together, so that
    // a member that disturbs another on reading shows up in the compared text.
    QZJWSegmentPath curve;
    curve.moveTo(0, 1);
    curve.lineTo(0.5f, 2);
    curve.lineTo(1, 0.5f);
    clip->setSpeedByCurve(curve, 0.5);
    clip->setFreezeTime(0.5);
    clip->setCropData(32, 24, affine(1, 0, 0, 1, -8, -4));
    QZJWShape shape;
    shape.ellipse(16, 12, 10, 8);
    clip->setMaskShape(shape);
    clip->mediaAudio()->setVolume(0.5f);
    clip->mediaAudio()->setFadeInDuration(0.25);

    QZMediaTrackImpl* fast = place(QZJWResource(QZJWResourceTypeMedia, dir.file("clip.mp4")), 2.0, 0);
    fast->setSpeed(2.0);
    fast->moveToTime(4.0);
    QZMediaTrackImpl* slow = place(QZJWResource(QZJWResourceTypeMedia, dir.file("clip.mp4")), 2.0, 0);
    slow->setSpeed(0.5);
    slow->moveToTime(7.5);
    // The display time is the start plus this offset, 7.5 + 0.5 = 8.0, which is checked after the
    // reload.
    slow->setOffsetTime(0.5);

    QZMediaTrackImpl* keyed = place(solid("red.png", 64, 64, Rgba8(255, 0, 0, 255)), 1.5, 1);
    keyed->addKeyframeData(QZJWKeyframeTypeOpacity, 0, QZJWVariant(0.25f),
                           QZJWProgressInterpolatorTypeLinear);
    keyed->addKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(1.0f),
                           static_cast<QZJWProgressInterpolatorType>(2));
    keyed->addKeyframeData(QZJWKeyframeTypePosition, 500, QZJWVariant(QZJWVec2{8, 16}),
                           QZJWProgressInterpolatorTypeLinear);
    keyed->setTrackHorizontalFlip(true);
    QZJWAudioTrack* music =
        edit->createAudioTrack(QZJWResource(QZJWResourceTypeAudio, dir.file("music.m4a")), 0.0, nullptr);
    ASSERT_NE(music, nullptr);
    edit->groupAtIndex(1)->addTrack(music, 0.0);
    // The edit is drawn before it is written, while the one read back is not: equal texts show
    // that drawing leaves nothing behind in the document.
    drawAt(1.0);

    const std::string first = edit->internal()->toJsonString();
    // Opened at the size it was written at; another size would rescale the positions and the texts
    // would differ.
    auto reread = load(first, kSize, kSize);
    const std::string second = reread->toJsonString();
    EXPECT_EQ(second, first);
    for (const auto& entry : edit->tracks()) {
        EXPECT_NE(reread->track(entry.first), nullptr) << entry.first;
    }
    auto* back = dynamic_cast<QZMediaTrackImpl*>(reread->track(clip->trackId()));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->hasSpeedCurve());
    EXPECT_TRUE(back->hasFreeze());
    EXPECT_TRUE(back->hasMask());
    EXPECT_FLOAT_EQ(back->mediaSound()->volume(), 0.5f);
    EXPECT_DOUBLE_EQ(dynamic_cast<QZMediaTrackImpl*>(reread->track(fast->trackId()))->speed(), 2.0);
    EXPECT_NEAR(dynamic_cast<QZMediaTrackImpl*>(reread->track(slow->trackId()))->trackDisplayTime(), 8.0,
                1e-9);
    // The nested composite's track, the keyed image and the music share group 1.
    EXPECT_EQ(reread->groupAtIndex(1)->tracks().size(), 3u);
    // A second pass writes the same text again.
    EXPECT_EQ(load(second, kSize, kSize)->toJsonString(), second);
}

// A document read while a track's file is away keeps that file's "pack" and
// writes it back unchanged; setting new media drops it.
TEST_F(QZMediaTrackJsonTest, AMissingFileKeepsItsPackThroughASave) {
    const std::string path = dir.file("away.png");
    QZMediaTrackImpl* track = place(solid("away.png", 16, 16, Rgba8(0, 0, 255, 255)), 2.0);
    const std::string first = text(track);
    const rapidjson::Document written = parse(first);
    rapidjson::StringBuffer pack;
    QZJsonWriter packWriter(pack);
    written["media"]["pack"].Accept(packWriter);
    // Without this check the later comparisons could agree on a pack that never named the file.
    ASSERT_NE(std::string(pack.GetString()).find("away.png"), std::string::npos);
    // The file goes before the document is read, so the reader cannot open it and has only the
    // recorded pack to keep.
    ASSERT_EQ(std::remove(path.c_str()), 0);

    rapidjson::Document document = parse(first);
    Orvane::Test::LogCapture quiet;
    QZMediaTrackImpl reread(edit->internal(), document);
    const rapidjson::Document again = parse(text(&reread));
    rapidjson::StringBuffer kept;
    QZJsonWriter keptWriter(kept);
    again["media"]["pack"].Accept(keptWriter);
    EXPECT_EQ(std::string(kept.GetString()), std::string(pack.GetString()));

    // A track copied from one whose file is missing takes the kept pack along, so a save of the
    // copy does not lose the path either.
    std::unique_ptr<QZMediaTrackImpl> copy(new QZMediaTrackImpl(edit->internal(), &reread));
    EXPECT_NE(text(copy.get()).find("away.png"), std::string::npos);

    ASSERT_TRUE(reread.setResource(solid("new.png", 16, 16, Rgba8(0, 255, 0, 255)), 2.0, nullptr));
    EXPECT_EQ(text(&reread).find("away.png"), std::string::npos);
}

TEST_F(QZMediaTrackJsonTest, PositionsFollowAnEditResize) {
    // The fixture's square edit is replaced by a 640 x 360 one, so that doubling to 1280 x 720
    // keeps the aspect and gives one factor of 2 for both axes.
    edit.reset(new QZJWEditManager(QZJWOptions(640, 360, 30), false, 0, -1));
    QZMediaTrackImpl* base = place(solid("red.png", 64, 64, Rgba8(255, 0, 0, 255)), 2.0);
    base->setTrackPosition(320, 180);
    base->addKeyframeData(QZJWKeyframeTypePosition, 0, QZJWVariant(QZJWVec2{160, 90}),
                          QZJWProgressInterpolatorTypeLinear);
    // A composite with a size of its own does not follow the edit: its track keeps position 10 and
    // scale 1 while the one placed directly on the edit moves from 320 to 640.
    QZJWComposite* own = edit->createComposite(100, 50, 60, nullptr);
    QZMediaTrackImpl* inner = place(solid("blue.png", 8, 8, Rgba8(0, 0, 255, 255)), 2.0, 0, own);
    inner->setTrackPosition(10, 20);
    auto bigger = load(edit->internal()->toJsonString(), 1280, 720);
    auto* grown = dynamic_cast<QZMediaTrackImpl*>(bigger->track(base->trackId()));
    ASSERT_NE(grown, nullptr);
    EXPECT_FLOAT_EQ(grown->trackPosition().x, 640.0f);
    EXPECT_FLOAT_EQ(grown->trackPosition().y, 360.0f);
    EXPECT_FLOAT_EQ(grown->trackScale().x, 2.0f);
    const QZJWVec2 key = grown->keyframes(QZJWKeyframeTypePosition).at(0).value.getVec2();
    EXPECT_FLOAT_EQ(key.x, 320.0f);
    EXPECT_FLOAT_EQ(key.y, 180.0f);
    QZMediaTrackImpl* kept = onlyTrack(bigger->composite(own->uuid()));
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->trackPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(kept->trackScale().x, 1.0f);
}

TEST_F(QZMediaTrackJsonTest, BadMembersGiveDefaultsOrRefusals) {
    Orvane::Test::LogCapture log;
    // A texture pack with little but a size needs no file, so the track loads and the check sees
    // only the member under test.
    const std::string pack = R"("pack":{"type":1,"w":16,"h":16,"tex":0})";
    // Each case holds one track's text and what must come of it. A zero or negative speed gives
    // 1.0, a crop with a size out of range or a mask with an unusable shape is dropped, and a pack
    // of an unknown kind or composite leaves a texture in its place.
    const struct {
        const char* what;
        std::string track;
        std::function<void(QZMediaTrackImpl*)> check;
    } cases[] = {
        {"rescaled mat", R"({"type":0,"base":{"mat":[100,50,1,1,0,1]},"media":{)" + pack + "}}",
         [](QZMediaTrackImpl* t) {
             // The document declares 1000 x 500 and is opened at 2000 x 1000, so 100, 50 and the
             // scale 1 are doubled.
             EXPECT_FLOAT_EQ(t->trackPosition().x, 200.0f);
             EXPECT_FLOAT_EQ(t->trackPosition().y, 100.0f);
             EXPECT_FLOAT_EQ(t->trackScale().y, 2.0f);
         }},
        {"short mat", R"({"type":0,"base":{"mat":[100,"x",3]},"media":{)" + pack + "}}",
         [](QZMediaTrackImpl* t) {
             // x is read and doubled to 200. The text entry gives no y, which falls back to 500,
             // the middle of the 1000 high output, and the 3 after it is not taken as a scale.
             EXPECT_FLOAT_EQ(t->trackPosition().x, 200.0f);
             EXPECT_FLOAT_EQ(t->trackPosition().y, 500.0f);
             EXPECT_FLOAT_EQ(t->trackScale().x, 1.0f);
         }},
        {"keyframes",
         R"({"type":0,"base":{"keyframe":[null,{"map":[]},3,null,{"map":[]}]},"media":{)" + pack + "}}",
         [](QZMediaTrackImpl* t) {
             EXPECT_EQ(t->keyframeSize(QZJWKeyframeTypeOpacity), 0u);
             EXPECT_EQ(t->keyframeSize(QZJWKeyframeTypeScale), 0u);
         }},
        {"speeds", R"({"type":0,"media":{"speed":0,"speed_c":{},)" + pack + "}}",
         [](QZMediaTrackImpl* t) { EXPECT_DOUBLE_EQ(t->speed(), 1.0); }},
        {"negative speed", R"({"type":0,"media":{"speed":-1,)" + pack + "}}",
         [](QZMediaTrackImpl* t) { EXPECT_DOUBLE_EQ(t->speed(), 1.0); }},
        {"crops", R"({"type":0,"media":{"crop":{"width":1000000000,"height":-1,"affine":[2]},)" + pack + "}}",
         [](QZMediaTrackImpl* t) { EXPECT_FALSE(t->hasCrop()); }},
        {"short crop affine",
         R"({"type":0,"media":{"crop":{"width":8,"height":8,"affine":[2,"x"]},)" + pack + "}}",
         [](QZMediaTrackImpl* t) {
             // The first entry is read as a; the unreadable and missing ones keep the identity, so
             // d stays 1.
             EXPECT_FLOAT_EQ(t->cropTransform().a, 2.0f);
             EXPECT_FLOAT_EQ(t->cropTransform().d, 1.0f);
         }},
        {"mask shape", R"({"type":0,"media":{"mask":{"shape":{},"inverse":true},)" + pack + "}}",
         [](QZMediaTrackImpl* t) { EXPECT_FALSE(t->hasMask()); }},
        {"wrong pack kind", R"({"type":0,"media":{"pack":{"type":9,"path":"x"}}})",
         [](QZMediaTrackImpl* t) { EXPECT_EQ(t->resource().resourceType(), QZJWResourceTypeTexture); }},
        {"unknown composite", R"({"type":0,"media":{"pack":{"type":2,"comp":"nowhere","w":4,"h":4}}})",
         [](QZMediaTrackImpl* t) { EXPECT_EQ(t->resource().resourceType(), QZJWResourceTypeTexture); }},
    };
    for (const auto& c : cases) {
        const std::string document = R"({"options":{"width":1000,"height":500,"fps":30},"base":{"tracks":[)" +
                                     c.track + R"(],"groups":[]}})";
        auto loaded = load(document, 2000, 1000);
        QZMediaTrackImpl* track = onlyTrack(loaded.get());
        ASSERT_NE(track, nullptr) << c.what;
        c.check(track);
        // Whatever was read, what is written parses again.
        EXPECT_FALSE(parse(loaded->toJsonString()).HasParseError()) << c.what;
    }
    // Without a "media" object nothing is read, not even the timing.
    const std::string bare =
        R"({"options":{"width":64,"height":64,"fps":30},"base":{"tracks":[{"type":0,"base":{"t_sta":4}},{"type":1}]}})";
    EXPECT_TRUE(load(bare, 64, 64)->tracks().empty());
    QZMediaTrackImpl* track = place(solid("red.png", 8, 8, Rgba8(255, 0, 0, 255)), 2.0);
    // The same holds for a track that already exists: the start of 4 is ignored and it stays at 0.
    track->loadTrackFromJson(parse(R"({"type":0,"base":{"t_sta":4}})"));
    EXPECT_DOUBLE_EQ(track->trackStartTime(), 0.0);
}

namespace {

// A rising curve of `points` points from (0, 1) to (1, 1.5) as the edit
// writes one.
std::string curveJson(size_t points) {
    std::string out = R"({"close":false,"points":[)";
    for (size_t i = 0; i < points; ++i) {
        // Needs at least two points, as a single one would divide by zero; t then runs from 0 to
        // exactly 1.
        const double t = static_cast<double>(i) / static_cast<double>(points - 1);
        out += (i == 0 ? "[" : ",[") + std::to_string(t) + "," + std::to_string(1.0 + 0.5 * t) + "]";
    }
    return out + "]}";
}

// The same points as curveJson() writes, built as a path for the setter. The first must be a
// moveTo(), which opens the segment the lines continue.
QZJWSegmentPath curvePath(size_t points) {
    QZJWSegmentPath path;
    for (size_t i = 0; i < points; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(points - 1);
        if (i == 0) {
            path.moveTo(t, 1.0f + 0.5f * t);
        } else {
            path.lineTo(t, 1.0f + 0.5f * t);
        }
    }
    return path;
}

// A closed polygon of `points` points inside a 64 x 64 picture.
QZJWShape maskPolygon(size_t points) {
    QZJWShape shape;
    for (size_t i = 0; i < points; ++i) {
        // Points lie on a circle of radius 20 round (32, 32), from 12 to 52 on both axes. i stops
        // short of points, so the first vertex is not repeated and the closing edge is left to
        // closePath().
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(points);
        const float x = 32.0f + 20.0f * std::cos(a);
        const float y = 32.0f + 20.0f * std::sin(a);
        if (i == 0) {
            shape.moveTo(x, y);
        } else {
            shape.lineTo(x, y);
        }
    }
    shape.closePath();
    return shape;
}

std::string maskJson(size_t points) {
    std::string out = R"([{"close":true,"points":[)";
    const QZJWShape shape = maskPolygon(points);
    const auto& v = shape.segments().front()->vertices();
    for (size_t i = 0; i < v.size(); ++i) {
        out += (i == 0 ? "[" : ",[") + std::to_string(v[i].x) + "," + std::to_string(v[i].y) + "]";
    }
    return out + "]}]";
}

} // namespace

// A mask or a speed curve holds at most kMaxShapePoints points, however it
// comes: past it, the document's reader and the setters refuse it with one
// line (the document's track then keeps its "speed"), and what the track
// had stays.
TEST_F(QZMediaTrackJsonTest, MasksAndSpeedCurvesPastThePointLimitAreRefused) {
    Orvane::Test::TestVideoParams params;
    params.frames = 30;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(clip, params));
    const size_t bound = Orvane::Core::kMaxShapePoints;
    enum Entry { kDocument, kSetter };
    const struct {
        const char* what;
        Entry entry;
        bool mask;
        size_t points;
    } cases[] = {
        {"document mask at the bound", kDocument, true, bound},
        {"document mask past it", kDocument, true, bound + 1},
        {"document curve at the bound", kDocument, false, bound},
        {"document curve past it", kDocument, false, bound + 1},
        {"setter mask at the bound", kSetter, true, bound},
        {"setter mask past it", kSetter, true, bound + 1},
        {"setter curve at the bound", kSetter, false, bound},
        {"setter curve past it", kSetter, false, bound + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool kept = c.points <= bound;
        // Declared outside the branch so that the edit read from the document lives as long as the
        // track pointer taken from it.
        std::unique_ptr<QZEditManagerInternal> loaded;
        QZMediaTrackImpl* track = nullptr;
        // Opened before the load, since the document's reader refuses while the edit is being
        // built.
        Orvane::Test::LogCapture log;
        if (c.entry == kDocument) {
            // The curve comes with a constant speed of 2.0, which shows afterwards as the speed in
            // force when the curve is refused.
            const std::string media =
                c.mask ? R"("mask":{"shape":)" + maskJson(c.points) + "},"
                       : R"("speed":2.0,"speed_c":)" + curveJson(c.points) + R"(,"speed_r":1.0,)";
            loaded = load(R"({"options":{"width":64,"height":64,"fps":30},"base":{"tracks":[{"type":0,)"
                          R"("base":{"id":"clip","t_sta":0.0,"t_off":0.0,"t_dur":1.0},"media":{)" +
                              media + R"("pack":{"type":4,"path":")" + clip + R"("}}}],"groups":[]}})",
                          64, 64);
            track = onlyTrack(loaded.get());
        } else {
            // Each setter case gets a new track on the shared edit, so nothing set by an earlier
            // case is left on it.
            track = place(QZJWResource(QZJWResourceTypeMedia, clip), 1.0);
            ASSERT_NE(track, nullptr);
            if (c.mask) {
                track->setMaskShape(maskPolygon(c.points));
            } else {
                track->setSpeedByCurve(curvePath(c.points), 1.0);
            }
        }
        const std::string text = log.stop();
        ASSERT_NE(track, nullptr);
        const std::string line = std::string(c.mask ? "mask" : "speed curve") + " of " + std::to_string(c.points) +
                                 " points refused, past the limit of " + std::to_string(bound);
        const size_t at = text.find(line);
        if (kept) {
            EXPECT_EQ(at, std::string::npos) << text.substr(0, 400);
        } else {
            EXPECT_NE(at, std::string::npos) << text.substr(0, 400);
            // The search goes on behind the first match, so a second refusal line fails the test.
            EXPECT_EQ(text.find("points refused", at + line.size()), std::string::npos) << "one line";
        }
        if (c.mask) {
            const QZJWShape* shape = track->maskShape();
            EXPECT_EQ(shape != nullptr, kept);
            if (shape != nullptr) {
                // Counts the points over all segments, so a mask cut short on the way in would not
                // pass as kept.
                size_t points = 0;
                for (const QZJWSegmentPath* path : shape->segments()) {
                    points += path->vertices().size();
                }
                EXPECT_EQ(points, c.points);
            }
        } else {
            EXPECT_EQ(track->hasSpeedCurve(), kept);
            if (kept) {
                EXPECT_EQ(track->speedCurvePath().vertices().size(), c.points);
            } else {
                // The document's constant speed times the track instead.
                EXPECT_DOUBLE_EQ(track->speed(), c.entry == kDocument ? 2.0 : 1.0);
            }
        }
    }
}
