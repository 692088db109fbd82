/*
 * Tests the stage that runs a track's generic effects, from list edits and JSON to pixels. The
 * fixture places a green 64 x 64 track and reaches the effect manager through it. Drawing goes one
 * of two ways: stage() hands the manager a source texture and reads back its output, while
 * drawAt() renders the whole edit for pixel() to sample. Stage results are held against render
 * effects built by hand with the same settings, and whole frames against plain colours. Removed
 * effects stay in memory until the next draw, so several tests end with one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/FaceTouch.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/MultiColorAdjustEffect.h"
#include "effects/MultipleColorKeyEffect.h"
#include "effects/TrackMatteEffect.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::Color;
using Orvane::Core::Driver;
using Orvane::Core::GLTexture;
using Orvane::Core::RenderEffect;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

const Rgba8 kOpaqueRed(255, 0, 0, 255);
const Rgba8 kOpaqueGreen(0, 255, 0, 255);
const Rgba8 kOpaqueBlack(0, 0, 0, 255);
const Rgba8 kOpaqueWhite(255, 255, 255, 255);

// The texture's pixels as stored, row by row.
std::vector<Rgba8> texturePixels(GLTexture texture, int width, int height) {
    // Attaches the texture to a temporary framebuffer, as glReadPixels reads from framebuffers and
    // not from textures. The binding found on entry is put back, so a read between two draws
    // doesn't redirect the second one. Rows come bottom first, the way GL stores them.
    auto* gl = Driver::GL();
    GLint bound = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    std::vector<Rgba8> pixels(static_cast<size_t>(width * height));
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    gl->glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// Green, red, blue and skin-toned bands from left to right, shaded by the
// distance from the middle row, so that blurs and skin smoothing show.
Rgba8 bands(int x, int y) {
    // The value d runs from 63 at the top and bottom rows to 1 at rows 31 and 32. Rows y and 63 -
    // y get the same d, so the picture is the same upside down. That lets it be compared with rows
    // read back bottom first without flipping either side.
    const int d = std::abs(2 * y - 63);
    if (x < 16) {
        return Rgba8(0, 255 - d, 0, 255);
    }
    if (x < 32) {
        return Rgba8(255 - d, 0, 0, 255);
    }
    if (x < 48) {
        return Rgba8(0, 0, 255 - d, 255);
    }
    return Rgba8(220, 160 + d / 2, 130, 255);
}

// The largest channel difference between two pictures, pixel by pixel. Pictures of different sizes
// count as 255, so a short read-back fails an upper bound instead of passing on the part they
// share.
int largestDifference(const std::vector<Rgba8>& a, const std::vector<Rgba8>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        largest = std::max(largest, a[i].maxDifference(b[i]));
    }
    return a.size() == b.size() ? largest : 255;
}

// What a pixel adds over a ground: colour times alpha.
Rgba8 premultiplied(Rgba8 p) {
    // A channel of 200 at alpha 128 becomes 200 * 128 / 255 = 100, and at alpha 0 every colour
    // becomes 0. Pixels that were keyed out therefore compare equal whatever colour is left in
    // them.
    return Rgba8(p.r * p.a / 255, p.g * p.a / 255, p.b * p.a / 255, p.a);
}

} // namespace

// A 64 x 64 track of 10 s whose generic stage the tests drive.
class QZGenericEffectManagerTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("green.png", 64, 64, kOpaqueGreen), 10.0);
        ASSERT_NE(track, nullptr);
    }
    QZGenericEffectManager* manager() { return track->genericEffectManager(); }
    // Adds through the track, as a host would; an index of -1 appends. The error code starts as a
    // failure, so the check passes only if the call writes success. The result is null if the add
    // fails.
    QZGenericEffectImpl* add(QZJWGenericEffectType type, int index = -1, double duration = 10.0) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* made =
            dynamic_cast<QZGenericEffectImpl*>(track->addGenericEffect(type, duration, index, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        return made;
    }
    // The types of the effects in list order, which is how the tests check insertion.
    std::vector<QZJWGenericEffectType> kinds() {
        std::vector<QZJWGenericEffect*> effects;
        track->getGenericEffects(effects);
        std::vector<QZJWGenericEffectType> types;
        for (QZJWGenericEffect* e : effects) {
            types.push_back(e->genericEffectType());
        }
        return types;
    }
    // The stage run on `input` at 0.5 s, read back.
    std::vector<Rgba8> stage(GLTexture input) {
        // The source must be set before the draw, and the output is asked for after it, because
        // the draw decides which texture the output is.
        manager()->setSourceTexture(input);
        manager()->draw(TimeUnit(0.5, 30));
        return texturePixels(manager()->getOutputTexture(), kSize, kSize);
    }
    // `effect`, made for the edit's render manager at the track's size,
    // drawn on `input` into its own output.
    std::vector<Rgba8> direct(RenderEffect& effect, GLTexture input) {
        // The size is set by hand because no manager does it for a lone effect. The time is the
        // one stage() uses, so that the two results can be compared.
        effect.setWidth(kSize);
        effect.setHeight(kSize);
        effect.draw(input, TimeUnit(0.5, 30));
        return texturePixels(effect.getOutputTexture(), kSize, kSize);
    }
    RenderManager* render() { return edit->internal()->render(); }
};

// Index 0 puts the chroma key ahead of the blur and the face beauty, and index 1 then slips the
// matte in behind the key. That makes four effects before the loop below, where 4 is the end of
// the list, 9 lies past it and -1 asks for the end; all three append.
TEST_F(QZGenericEffectManagerTest, AddsInsertAtTheirIndexAndUnknownTypesMakeNothing) {
    ASSERT_NE(add(QZJWGenericEffectTypeGaussianBlur), nullptr);
    ASSERT_NE(add(QZJWGenericEffectTypeFaceBeauty), nullptr);
    ASSERT_NE(add(QZJWGenericEffectTypeChromaKey, 0), nullptr);
    EXPECT_EQ(kinds(), (std::vector<QZJWGenericEffectType>{QZJWGenericEffectTypeChromaKey,
                                                           QZJWGenericEffectTypeGaussianBlur,
                                                           QZJWGenericEffectTypeFaceBeauty}));
    ASSERT_NE(add(QZJWGenericEffectTypeTrackMatte, 1), nullptr);
    for (int index : {4, 9, -1}) {
        ASSERT_NE(add(QZJWGenericEffectTypeColorAdjustment, index), nullptr);
        EXPECT_EQ(kinds().back(), QZJWGenericEffectTypeColorAdjustment);
    }
    EXPECT_EQ(kinds()[1], QZJWGenericEffectTypeTrackMatte);
    EXPECT_EQ(track->numGenericEffects(), 7u);

    // None of these values is a known type. The manager answers with null, and the track also has
    // to overwrite the error code, which starts as success here to show that it does.
    for (int type : {6, -1, 9}) {
        EXPECT_EQ(manager()->addGenericEffect(static_cast<QZJWGenericEffectType>(type), 0), nullptr);
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_EQ(track->addGenericEffect(static_cast<QZJWGenericEffectType>(type), 1.0, 0, &error), nullptr);
        EXPECT_EQ(error, QZJW_ERROR_FAILED);
    }
    EXPECT_EQ(track->numGenericEffects(), 7u);

    // Listing appends to what the vector holds.
    std::vector<QZJWGenericEffect*> listed{nullptr};
    // One null entry was there already and seven effects are appended, which makes eight, so the
    // first effect is at index 1.
    track->getGenericEffects(listed);
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(listed[0], nullptr);
    EXPECT_DOUBLE_EQ(listed[1]->duration(), 10.0);

    // Removal takes the effect out at once; it is deleted at the next draw.
    const std::string id = listed[1]->uuid();
    EXPECT_TRUE(track->removeGenericEffect(id));
    EXPECT_EQ(track->getGenericEffect(id), nullptr);
    EXPECT_FALSE(track->removeGenericEffect(id));
    // Removal by pointer takes the second of the seven effects, which leaves five. The cast on the
    // null below picks this overload rather than the one that takes an id.
    EXPECT_TRUE(manager()->removeGenericEffect(dynamic_cast<QZGenericEffectImpl*>(listed[2])));
    EXPECT_FALSE(manager()->removeGenericEffect(static_cast<QZGenericEffectImpl*>(nullptr)));
    EXPECT_EQ(track->numGenericEffects(), 5u);
    // Gives the two removed effects a draw in which to be deleted.
    drawAt(0.5);
}

// Writes an edit with two effects to JSON, builds a second edit from that text and compares the
// effects it holds. Kinds, order, uuid, timing and attribute values have to come back.
TEST_F(QZGenericEffectManagerTest, AProjectRoundTripKeepsKindsValuesAndTiming) {
    // No "g_eff" while the list is empty.
    manager();
    EXPECT_EQ(QZEdit::Test::jsonOf(*manager()), R"({"gens":[]})");
    EXPECT_EQ(edit->internal()->toJsonString().find("g_eff"), std::string::npos);

    QZGenericEffectImpl* key = add(QZJWGenericEffectTypeChromaKey);
    QZGenericEffectImpl* matte = add(QZJWGenericEffectTypeTrackMatte, -1, 4.0);
    ASSERT_TRUE(key && matte);
    // Start and duration differ from each other and from the 10 s given at the add, so a swapped
    // or forgotten field would show.
    key->setStartTime(1.5);
    key->setDuration(2.5);
    // Eight digits are read alpha first: FF is the alpha, 00 and 00 are red and green, and the
    // last FF is blue. The reread colour must therefore have b at 1 and r at 0; reading the digits
    // as red first would swap the two.
    key->setAttributeColor("color", "#FF0000FF");
    key->setAttribute("edge_thin", QZJWVariant(int32_t(3)));
    matte->setAttribute("path", QZJWVariant(std::string("mattes/wipe.png")));
    matte->setAttribute("type", QZJWVariant(int32_t(2)));

    const std::string first = edit->internal()->toJsonString();
    std::unique_ptr<QZEditManagerInternal> reread(
        new QZEditManagerInternal(QZJWOptions(kSize, kSize, 30), first, false, 0, -1));
    // The second edit keeps the track ids, so the id from the first edit finds the matching track
    // in it.
    auto* back = dynamic_cast<QZRenderTrackImpl*>(reread->track(track->trackId()));
    ASSERT_NE(back, nullptr);
    std::vector<QZJWGenericEffect*> effects;
    back->getGenericEffects(effects);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0]->genericEffectType(), QZJWGenericEffectTypeChromaKey);
    // The uuid comes from the text and is not made anew, unlike that of a copy.
    EXPECT_EQ(effects[0]->uuid(), key->uuid());
    EXPECT_DOUBLE_EQ(effects[0]->startTime(), 1.5);
    EXPECT_DOUBLE_EQ(effects[0]->duration(), 2.5);
    QZJWVariant value;
    ASSERT_TRUE(effects[0]->attribute("color", value));
    EXPECT_FLOAT_EQ(value.getColor().b, 1.0f);
    EXPECT_FLOAT_EQ(value.getColor().r, 0.0f);
    ASSERT_TRUE(effects[0]->attribute("edge_thin", value));
    EXPECT_EQ(value.getInt(), 3);
    EXPECT_EQ(effects[1]->genericEffectType(), QZJWGenericEffectTypeTrackMatte);
    EXPECT_DOUBLE_EQ(effects[1]->duration(), 4.0);
    ASSERT_TRUE(effects[1]->attribute("path", value));
    EXPECT_EQ(value.getString(), "mattes/wipe.png");
}

TEST_F(QZGenericEffectManagerTest, BadElementsAreSkippedWithALogLine) {
    // Three of these elements make effects: the blur whose attributes are an array, the chroma key
    // with four unreadable values, and the last blur. An element without a usable type is dropped
    // whole, but bad attributes cost only themselves, and the effect stays with its defaults.
    rapidjson::Document document = QZEdit::Test::parse(
        std::string(R"({"gens":[)") +
        R"({"base":{"type":8}},)"                                   // no "gen"
        R"({"gen":{"g_type":"1","attr":{}}},)"                      // a string type
        R"({"gen":{"g_type":9}},{"gen":{"g_type":-1}},{"gen":[]},)" // unknown types, no object
        R"(7,)"
        R"({"gen":{"g_type":2,"attr":[1,2]}},)" // attributes not an object
        R"({"gen":{"g_type":1,"attr":{"similarity":"{\"type\":128,\"value\":\"x\"}",)"
        R"("color":"{\"type\":2,\"value\":1.0}","smoothness":"not json","edge_thin":5}}},)"
        R"({"gen":{"g_type":2,"attr":{"radius":"{\"type\":2,\"value\":4.0}"}}}]})");
    // Started before the loads, as the lines looked for below are logged while they run.
    Orvane::Test::LogCapture log;
    manager()->loadFromJson(document);
    // An object in place of the list, and a document that is itself an array, add nothing. The
    // effects from the first load stay, as the kinds below show.
    manager()->loadFromJson(QZEdit::Test::parse(R"({"gens":{}})"));
    manager()->loadFromJson(QZEdit::Test::parse("[]"));
    const std::string logged = log.stop();
    EXPECT_EQ(kinds(), (std::vector<QZJWGenericEffectType>{QZJWGenericEffectTypeGaussianBlur,
                                                           QZJWGenericEffectTypeChromaKey,
                                                           QZJWGenericEffectTypeGaussianBlur}));
    EXPECT_NE(logged.find("\"attr\" is not an object"), std::string::npos);
    EXPECT_NE(logged.find("\"g_type\" is skipped"), std::string::npos);
    for (const char* name : {"\"similarity\"", "\"color\"", "\"smoothness\"", "\"edge_thin\""}) {
        EXPECT_NE(logged.find(name), std::string::npos) << name;
    }
    // The skipped values leave the defaults; the good one is read.
    std::vector<QZJWGenericEffect*> effects;
    track->getGenericEffects(effects);
    QZJWVariant value;
    // The default is 0.15; the text offered for it had a value of the wrong kind.
    ASSERT_TRUE(effects[1]->attribute("similarity", value));
    EXPECT_NEAR(value.getDouble(), 0.15, 1e-9);
    ASSERT_TRUE(effects[2]->attribute("radius", value));
    EXPECT_FLOAT_EQ(value.getFloat(), 4.0f);
    drawAt(0.5);
}

// Each kind drawn by the stage equals its render effect drawn on its own.
class QZGenericEffectKindDrawTest : public QZGenericEffectManagerTest {
protected:
    // Runs the cases whose type is listed in `only`. Each one is added to the track with its
    // settings, drawn by the stage, and compared with a render effect that `make` builds by hand.
    // The set and make lambdas must describe the same settings, one through attribute names and
    // the other through the render effect's own setters.
    void drawsAsAlone(const std::vector<QZJWGenericEffectType>& only) {
        const std::string mattePath = dir.file("matte.png");
        // The matte changes along both axes, so one drawn mirrored or upside down would not match.
        ASSERT_TRUE(
            Orvane::Test::writeTestImage(mattePath, Orvane::Test::TestImageFormat::PNG32, kSize, kSize,
                                         [](int x, int y) { return Rgba8(x * 4, y * 4, 255 - x * 2, 255); }));
        struct Case {
            const char* what;
            QZJWGenericEffectType type;
            std::function<void(QZGenericEffectImpl&)> set;
            std::function<RenderEffect*(RenderManager*)> make;
        };
        const std::vector<Case> cases = {
            {"blur 5", QZJWGenericEffectTypeGaussianBlur,
             [](QZGenericEffectImpl& e) { e.setAttributeFloat("radius", 5); },
             [](RenderManager* m) {
                 auto* blur = new Orvane::Core::GaussianBlurEffect(m, true);
                 blur->setBlurScale(5);
                 return blur;
             }},
            {"chroma key defaults", QZJWGenericEffectTypeChromaKey, [](QZGenericEffectImpl&) {},
             [](RenderManager* m) { return new Orvane::Core::ChromaKeyEffect(m, true); }},
            {"contrast and brightness", QZJWGenericEffectTypeColorAdjustment,
             [](QZGenericEffectImpl& e) {
                 e.setAttributeFloat("contrast", 0.5f);
                 e.setAttributeFloat("brightness", 0.2f);
             },
             [](RenderManager* m) {
                 auto* adjust = new Orvane::Core::MultiColorAdjustEffect(m, true);
                 adjust->setValueForSetting(Orvane::Core::MultiColorAdjustEffect::Contrast, 0.5f);
                 adjust->setValueForSetting(Orvane::Core::MultiColorAdjustEffect::Brightness, 0.2f);
                 return adjust;
             }},
            {"face beauty defaults", QZJWGenericEffectTypeFaceBeauty, [](QZGenericEffectImpl&) {},
             [](RenderManager* m) {
                 auto* face = new Orvane::Core::FaceTouch(m, true);
                 // The stage's effect is left at its defaults, so the same values are spelled out
                 // here. A changed default has to be changed in this case too.
                 face->setBlurAmount(3);
                 face->setPinking(0);
                 face->setRedden(0);
                 face->setSkinHue(0.05f);
                 face->setSkinColorRange(10);
                 face->setWhiten(30);
                 return face;
             }},
            {"keys red and blue", QZJWGenericEffectTypeMultipleColorKey,
             [](QZGenericEffectImpl& e) { e.setAttribute("colors_str", QZJWVariant("#FF0000;#0000FF")); },
             [](RenderManager* m) {
                 auto* key = new Orvane::Core::MultipleColorKeyEffect(m, true);
                 key->setKeyColor({Color(1, 0, 0, 1), Color(0, 0, 1, 1)});
                 // Setter units, not attribute units: these stand for the strengths and edges that
                 // the stage's effect holds by default. Only the two key colours are set on both
                 // sides.
                 key->setSimilarity(10);
                 key->setSmoothness(0);
                 key->setSpillReduce(0);
                 key->setEdgeThin(0);
                 key->setEdgeFeather(0);
                 return key;
             }},
            {"luminance matte", QZJWGenericEffectTypeTrackMatte,
             [&](QZGenericEffectImpl& e) { e.setAttribute("path", QZJWVariant(mattePath)); },
             [&](RenderManager* m) {
                 auto* matte = new Orvane::Core::TrackMatteEffect(m, true);
                 matte->setMatteFile(mattePath);
                 return matte;
             }},
        };
        std::vector<Rgba8> picture;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                picture.push_back(bands(x, y));
            }
        }
        const TestTexture input(kSize, kSize, picture);
        drawAt(0.5);
        for (const Case& c : cases) {
            if (std::find(only.begin(), only.end(), c.type) == only.end()) {
                continue;
            }
            QZGenericEffectImpl* effect = add(c.type);
            ASSERT_NE(effect, nullptr) << c.what;
            c.set(*effect);
            const std::vector<Rgba8> staged = stage(input.glTexture());
            std::unique_ptr<RenderEffect> alone(c.make(render()));
            const std::vector<Rgba8> drawn = direct(*alone, input.glTexture());
            // One step per channel is allowed for rounding. The second check is needed because two
            // effects that both did nothing would agree as well.
            EXPECT_LE(largestDifference(staged, drawn), 1) << c.what;
            // The picture did change (the matte and the keys clear some of it).
            EXPECT_GT(largestDifference(staged, picture), 8) << c.what;
            // The lone effect lets go of its resources before its owner deletes it at the end of
            // the turn.
            alone->unprepare();
            // Removed so that the next case runs alone in the stage. The draw after it deletes the
            // effect.
            EXPECT_TRUE(track->removeGenericEffect(effect->uuid()));
            drawAt(0.5);
        }
    }
};

// The six cases are split over three tests, two kinds in each.
TEST_F(QZGenericEffectKindDrawTest, BlurAndChromaKey) {
    drawsAsAlone({QZJWGenericEffectTypeGaussianBlur, QZJWGenericEffectTypeChromaKey});
}

TEST_F(QZGenericEffectKindDrawTest, ColourAdjustmentAndFaceBeauty) {
    drawsAsAlone({QZJWGenericEffectTypeColorAdjustment, QZJWGenericEffectTypeFaceBeauty});
}

TEST_F(QZGenericEffectKindDrawTest, MultipleColourKeyAndTrackMatte) {
    drawsAsAlone({QZJWGenericEffectTypeMultipleColorKey, QZJWGenericEffectTypeTrackMatte});
}

TEST_F(QZGenericEffectManagerTest, KeysAndMattesClearTheTrackOverTheBlackGround) {
    // The green track would otherwise show through what is cleared and hide the black ground.
    track->setEnable(false);
    QZMediaTrackImpl* halves =
        place(image("halves.png", 64, 64, [](int x, int) { return x < 32 ? kOpaqueGreen : kOpaqueRed; }), 10.0, 1);
    ASSERT_NE(halves, nullptr);
    // Left at its default colour, green, the key clears the left half and keeps the red one.
    ASSERT_NE(halves->addGenericEffect(QZJWGenericEffectTypeChromaKey, 10.0, -1, nullptr), nullptr);
    drawAt(0.5);
    // Columns 8 and 56 are both 24 pixels from the edge at column 32, clear of any blending there.
    EXPECT_TRUE(pixel(8, 32).near(kOpaqueBlack, 1)) << pixel(8, 32);
    EXPECT_TRUE(pixel(56, 32).near(kOpaqueRed, 1)) << pixel(56, 32);

    // A luminance matte white on the left, black on the right, over a red
    // track: the right half goes.
    halves->setEnable(false);
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, kOpaqueRed), 10.0, 2);
    image("matte.png", 64, 64, [](int x, int) { return x < 32 ? kOpaqueWhite : kOpaqueBlack; });
    // The cast gives access to the implementation class; a null from a failed add stays null and
    // is caught by the check.
    auto* matte = dynamic_cast<QZGenericEffectImpl*>(
        red->addGenericEffect(QZJWGenericEffectTypeTrackMatte, 10.0, -1, nullptr));
    ASSERT_NE(matte, nullptr);
    ASSERT_TRUE(matte->setAttribute("path", QZJWVariant(dir.file("matte.png"))));
    drawAt(0.6);
    EXPECT_TRUE(pixel(8, 32).near(kOpaqueRed, 1)) << pixel(8, 32);
    EXPECT_TRUE(pixel(56, 32).near(kOpaqueBlack, 1)) << pixel(56, 32);
    // An inverted luminance matte, then an unknown type: unmasked.
    ASSERT_TRUE(matte->setAttribute("type", QZJWVariant(int32_t(1))));
    drawAt(0.7);
    EXPECT_TRUE(pixel(8, 32).near(kOpaqueBlack, 1)) << pixel(8, 32);
    EXPECT_TRUE(pixel(56, 32).near(kOpaqueRed, 1)) << pixel(56, 32);
    // The attribute accepts a number with no matte type behind it, and the drawing then leaves
    // both halves red.
    ASSERT_TRUE(matte->setAttribute("type", QZJWVariant(int32_t(7))));
    drawAt(0.8);
    EXPECT_TRUE(pixel(8, 32).near(kOpaqueRed, 1)) << pixel(8, 32);
    EXPECT_TRUE(pixel(56, 32).near(kOpaqueRed, 1)) << pixel(56, 32);
    // A path naming a folder, or nothing: no crash, and the frame draws.
    ASSERT_TRUE(matte->setAttribute("type", QZJWVariant(int32_t(0))));
    for (const std::string& path : {dir.path(), std::string(), dir.file("absent.png")}) {
        ASSERT_TRUE(matte->setAttribute("path", QZJWVariant(path)));
        drawAt(0.9);
        // Which of the two colours appears is left open. The check only rules out a mixed or
        // foreign colour, with the path in the message to tell the three turns apart.
        EXPECT_TRUE(pixel(8, 32).near(kOpaqueBlack, 1) || pixel(8, 32).near(kOpaqueRed, 1))
            << path << " " << pixel(8, 32);
    }
}

// Effects run in list order, so swapping a blur and a key changes the edge. Blurring first mixes
// green and red before the key looks at them; keying first leaves the blur a cleared half to
// spread.
TEST_F(QZGenericEffectManagerTest, BlurThenKeyDiffersFromKeyThenBlurAtTheEdge) {
    const TestTexture input(kSize, kSize, [] {
        std::vector<Rgba8> p;
        for (int i = 0; i < kSize * kSize; ++i) {
            p.push_back(i % kSize < 32 ? kOpaqueGreen : kOpaqueRed);
        }
        return p;
    }());
    drawAt(0.5);
    QZGenericEffectImpl* blur = add(QZJWGenericEffectTypeGaussianBlur);
    QZGenericEffectImpl* key = add(QZJWGenericEffectTypeChromaKey);
    ASSERT_TRUE(blur && key);
    blur->setAttributeFloat("radius", 5);
    const std::vector<Rgba8> blurFirst = stage(input.glTexture());
    // The copy goes in ahead of the blur, and the original behind it is then removed, so the list
    // turns from blur, key into key, blur with the same settings. The copy has to be made first,
    // as it takes its values from the original.
    QZGenericEffectImpl* keyFirst = manager()->addGenericEffectByCopy(key, 0);
    ASSERT_TRUE(track->removeGenericEffect(key->uuid()));
    ASSERT_NE(keyFirst, nullptr);
    keyFirst->setDuration(10.0);
    const std::vector<Rgba8> keyedFirst = stage(input.glTexture());
    // Away from the edge both orders agree: green keyed, red kept.
    const size_t row = 32 * kSize;
    // Compared by what the pixels add to a ground, since the colour kept in a fully cleared pixel
    // doesn't show.
    auto difference = [&](int x) {
        return premultiplied(blurFirst[row + x]).maxDifference(premultiplied(keyedFirst[row + x]));
    };
    EXPECT_LE(difference(4), 1);
    EXPECT_LE(difference(60), 1);
    int edge = 0;
    // Columns 26 to 37 are six on either side of the edge. The largest difference among them is
    // taken, as it may fall on either side.
    for (int x = 26; x < 38; ++x) {
        edge = std::max(edge, difference(x));
    }
    EXPECT_GT(edge, 16);
}

TEST_F(QZGenericEffectManagerTest, WithoutAnEffectToDrawTheOutputIsTheInput) {
    const TestTexture input(kSize, kSize, kOpaqueRed);
    drawAt(0.5);
    // Equal texture ids mean that the stage passed its input through without drawing. That is
    // stricter than comparing pixels, which an effect without visible result would pass as well.
    auto same = [&] {
        manager()->setSourceTexture(input.glTexture());
        manager()->draw(TimeUnit(0.5, 30));
        return manager()->getOutputTexture().id == input.id();
    };
    EXPECT_TRUE(same());
    QZGenericEffectImpl* adjust = add(QZJWGenericEffectTypeColorAdjustment);
    ASSERT_NE(adjust, nullptr);
    // A new colour adjustment has all its settings at 0, so it is in the list but has nothing to
    // draw.
    EXPECT_TRUE(same());
    adjust->setAttributeFloat("saturation", 0.5f);
    EXPECT_FALSE(same());
    // Back at 0, the setting is switched off again and the input is passed through once more.
    adjust->setAttributeFloat("saturation", 0.0f);
    EXPECT_TRUE(same());

    // Later on the track, or lasting nothing: not drawn, no source frames.
    const std::string mattePath = dir.file("matte.png");
    // An all-white matte leaves the picture as it is, yet it counts as an effect to draw, so the
    // output is a different texture.
    image("matte.png", 64, 64, [](int, int) { return kOpaqueWhite; });
    QZGenericEffectImpl* matte = add(QZJWGenericEffectTypeTrackMatte);
    ASSERT_NE(matte, nullptr);
    ASSERT_TRUE(matte->setAttribute("path", QZJWVariant(mattePath)));
    EXPECT_FALSE(same());
    std::map<std::string, std::vector<double>> times;
    // At 0.5 s the matte is active and asks for its source's frame times.
    manager()->generateSourceTime(TimeUnit(0.5, 30), times);
    EXPECT_FALSE(times.empty());
    // At 5 s the effect starts after the drawn 0.5 s. Below, it starts at 0 but lasts no time,
    // which leaves it out as well.
    matte->setStartTime(5.0);
    EXPECT_TRUE(same());
    matte->setStartTime(0.0);
    matte->setDuration(0.0);
    EXPECT_TRUE(same());
    // Emptied first, so that the times gathered while the matte was active aren't mistaken for new
    // ones.
    times.clear();
    manager()->generateSourceTime(TimeUnit(0.5, 30), times);
    EXPECT_TRUE(times.empty());
    // The edit is drawn once more after the manager is unprepared, so the stage has to cope with
    // being used again.
    manager()->unprepare();
    drawAt(0.5);
}

// A stage fed its own last output draws through the composition's textures
// and still ends in the kept texture.
TEST_F(QZGenericEffectManagerTest, TheStageCanTakeItsOwnOutputAsInput) {
    std::vector<Rgba8> picture;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            picture.push_back(bands(x, y));
        }
    }
    const TestTexture input(kSize, kSize, picture);
    drawAt(0.5);
    QZGenericEffectImpl* adjust = add(QZJWGenericEffectTypeColorAdjustment);
    ASSERT_NE(adjust, nullptr);
    adjust->setAttributeFloat("saturation", -0.6f);
    const std::vector<Rgba8> once = stage(input.glTexture());
    // The second run ends in this same texture, so the first result must be read back before it;
    // the pixels are lost afterwards.
    const GLTexture kept = manager()->getOutputTexture();
    const std::vector<Rgba8> twice = stage(kept);
    EXPECT_EQ(manager()->getOutputTexture().id, kept.id);

    const TestTexture onceTexture(kSize, kSize, [&] {
        // TestTexture takes rows top first; the read-back rows are bottom first.
        std::vector<Rgba8> rows;
        // Stored row 63 is the top of the picture and goes in first, row 0 last. Without the flip
        // the lone effect would draw an upside-down picture and the comparison would fail.
        for (int y = kSize - 1; y >= 0; --y) {
            rows.insert(rows.end(), once.begin() + y * kSize, once.begin() + (y + 1) * kSize);
        }
        return rows;
    }());
    // The expected second pass: the same saturation applied by a lone effect to the first result.
    Orvane::Core::MultiColorAdjustEffect alone(render(), true);
    alone.setValueForSetting(Orvane::Core::MultiColorAdjustEffect::Saturation, -0.6f);
    EXPECT_LE(largestDifference(twice, direct(alone, onceTexture.glTexture())), 1);
    // Shows that the second pass changed the picture again, as returning the first result
    // untouched would also keep the texture id.
    EXPECT_GT(largestDifference(twice, once), 8);
    // The render effect is released while the edit's render manager is still there.
    alone.unprepare();
}
