/*
 * Drives text tracks through their public setters, real drawing and JSON, then checks change
 * flags, packed colours, sizes, hit tests, pixels and stored text. A typical test places a track
 * at the canvas centre, changes it, draws at a time in seconds and reads the track or the pixels
 * back. Drawing matters to the order of steps: it lays the text out, which gives the track its
 * size, and it clears the change flags, so checks on either depend on what was drawn before.
 * Refused resources are tested beside accepted ones, with the error code and the state left
 * behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../effects/TextEffectTemplates.h"
#include "../resources/TemplateFolder.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/EditPixelFixture.h"
#include "edit/tracks/QZTextTrackImpl.h"
#include "gpu/Driver.h"
#include "support/LogCapture.h"
#include "template/RenderSettings.h"

using namespace QZEdit;
using Orvane::Core::RenderSettings;
using Orvane::Test::Rgba8;

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The canvas size is shared by the edit, the pixel buffer and the expected positions. The probe
// points written as numbers in the tests, such as the centre (64, 32), assume 128 x 64 and must
// change with it.
constexpr int kWidth = 128;
constexpr int kHeight = 64;

// The pixels of one drawn frame, in canvas order (origin top left).
struct Frame {
    std::vector<Rgba8> pixels;
    // OpenGL returns the bottom row first, so y is flipped: at(0, 0) reads index 63 * 128 = 8064,
    // the start of the last row in memory. Coordinates aren't range checked.
    Rgba8 at(int x, int y) const { return pixels[static_cast<size_t>((kHeight - 1 - y) * kWidth + x)]; }
    // The brightest colour channel decides, so pure red or blue text counts as lit just like
    // white; alpha is ignored. Faint edge pixels below 128 don't count.
    static bool lit(Rgba8 p) { return std::max({p.r, p.g, p.b}) >= 128; }
};

// A 128 x 64 edit at 30 fps on black, DejaVu Sans as the default font; text
// tracks sit at its centre.
class QZTextTrackTest : public QZEdit::Test::EditPixelFixture {
protected:
    void SetUp() override {
        // The default font is set through a static call before the edit exists, so tracks made
        // later without a font file report and use this one.
        RenderSettings::setDefaultFont(kDejaVuSans);
        edit.reset(new QZJWEditManager(QZJWOptions(kWidth, kHeight, 30), false, 0, -1));
        edit->setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
        edit->setDuration(10.0);
    }

    // Returns a track that starts at 0 s, is centred on the canvas and has not been drawn yet, so
    // its change flags are all raised and its size is still 0. The tests use the pointer without
    // freeing it. It is null if creation gave no text track, which the flags test checks for.
    QZTextTrackImpl* placeText(const std::string& content, double duration = 5.0) {
        // Starting from a failure code means the check below passes only if createTextTrack really
        // reported success.
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* track = dynamic_cast<QZTextTrackImpl*>(edit->createTextTrack(duration, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        if (track == nullptr) {
            return nullptr;
        }
        track->setContent(content);
        track->setTrackPosition(kWidth / 2.0f, kHeight / 2.0f);
        edit->addGroupAtIndex(-1)->addTrack(track, 0.0);
        return track;
    }

    // Draws first, then reads the result back between beginReadContent and endReadContent, because
    // glReadPixels takes its pixels from whatever framebuffer is bound at that moment.
    Frame frameAt(double seconds) {
        drawAt(seconds);
        Frame frame;
        // The buffer must hold the whole canvas before glReadPixels writes into it: 128 * 64 =
        // 8192 pixels of four bytes. A row is 512 bytes, a multiple of OpenGL's default pack
        // alignment of 4, so rows follow each other without padding.
        frame.pixels.resize(static_cast<size_t>(kWidth * kHeight));
        edit->beginReadContent();
        Orvane::Core::Driver::GL()->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                                                 frame.pixels.data());
        edit->endReadContent();
        return frame;
    }

    // The members are raw JSON text placed in the template's config, for instance a "style"
    // object. The folder is written to disk at once, so a test can alter or delete its files after
    // the resource is made.
    QZJWResource style(const std::string& name, const std::string& members) {
        return QZJWResource(QZJWResourceTypeTextStyle,
                            Orvane::Test::writeTemplateFolder(dir, name, Orvane::Test::templateConfig(7, members)));
    }

    // Lit pixels all inside the track's text box centred at the canvas
    // centre (1 px of slack for edge filtering); their horizontal middle.
    void expectTextInsideItsBox(QZTextTrackImpl* track, const Frame& frame) {
        // The size comes from the layout, so the track must have been drawn before this is called.
        // The ASSERT macros need a void function, and a failing one leaves this helper but not the
        // calling test.
        const float w = static_cast<float>(track->trackWidth());
        const float h = static_cast<float>(track->trackHeight());
        ASSERT_GT(w, 0.0f);
        ASSERT_GT(h, 0.0f);
        // A box 40 wide gives left = 64 - 20 - 1 = 43 and right = 64 + 20 + 1 = 85.
        const float left = kWidth / 2.0f - w / 2.0f - 1.0f;
        const float right = kWidth / 2.0f + w / 2.0f + 1.0f;
        const float top = kHeight / 2.0f - h / 2.0f - 1.0f;
        const float bottom = kHeight / 2.0f + h / 2.0f + 1.0f;
        // These start values are impossible for a lit pixel, so a black frame leaves maxX at -1
        // and fails the check after the loop instead of passing with nothing outside.
        int minX = kWidth;
        int maxX = -1;
        int outside = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!Frame::lit(frame.at(x, y))) {
                    continue;
                }
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                // A pixel covers x to x + 1, so its right and bottom edges are tested too. With
                // right at 85, column 84 still fits and column 85 is outside.
                if (x < left || x + 1 > right || y < top || y + 1 > bottom) {
                    ++outside;
                }
            }
        }
        ASSERT_GE(maxX, 0) << "nothing lit";
        EXPECT_EQ(outside, 0) << "box " << w << " x " << h;
        // The + 1 takes in the right edge of the last lit column: columns 50 to 77 give 128 / 2 =
        // 64, the exact centre. Two pixels are allowed for the uneven margins of the glyphs.
        EXPECT_NEAR((minX + maxX + 1) / 2.0, kWidth / 2.0, 2.0);
    }
};

// Each change is measured alone: a fresh track is prepared, drawn so that its flags drop to 0,
// changed once and read. In the table, bit 1 goes with content, font, size, stroke width, tracking
// and direction, bit 2 with tracking, direction and alignment, bit 4 with colours, and bit 8 with
// the stroke appearing, vanishing or changing its order.
TEST_F(QZTextTrackTest, SettersRaiseTheFlagsOfWhatTheyChange) {
    using Step = std::function<void(QZTextTrackImpl*)>;
    // The first step runs before the draw, so the flags it raises are cleared again; the expected
    // value covers the second step alone.
    struct Case {
        const char* name;
        Step before;
        Step change;
        uint32_t flags;
    };
    const Step nothing = [](QZTextTrackImpl*) {};
    // Setting a value the track already has must raise nothing; "HI" is what placeText wrote and
    // 40 is the default font size. Going from stroke width 2 to 3 raises 1, while crossing between
    // 0 and a positive width adds 8. Stroke order counts only while there is a stroke to order.
    const Case cases[] = {
        {"content", nothing, [](QZTextTrackImpl* t) { t->setContent("other"); }, 1},
        {"same content", nothing, [](QZTextTrackImpl* t) { t->setContent("HI"); }, 0},
        {"fill", nothing, [](QZTextTrackImpl* t) { t->setFillColor({1, 0, 0, 1}); }, 4},
        {"stroke colour", nothing, [](QZTextTrackImpl* t) { t->setStrokeColor({0, 0, 1, 1}); }, 4},
        // 0.999 packs to 254 like 0.998: nothing changes.
        {"fill packing alike", [](QZTextTrackImpl* t) { t->setFillColor({0.998f, 1, 1, 1}); },
         [](QZTextTrackImpl* t) { t->setFillColor({0.999f, 1, 1, 1}); }, 0},
        {"stroke on", nothing, [](QZTextTrackImpl* t) { t->setStrokeWidth(2); }, 1 | 8},
        {"stroke wider", [](QZTextTrackImpl* t) { t->setStrokeWidth(2); },
         [](QZTextTrackImpl* t) { t->setStrokeWidth(3); }, 1},
        {"stroke off", [](QZTextTrackImpl* t) { t->setStrokeWidth(3); },
         [](QZTextTrackImpl* t) { t->setStrokeWidth(0); }, 1 | 8},
        {"font size", nothing, [](QZTextTrackImpl* t) { t->setFontSize(20); }, 1},
        {"same font size", nothing, [](QZTextTrackImpl* t) { t->setFontSize(40); }, 0},
        // Sizes that are no number are refused: a document cannot hold them.
        {"font size NaN", nothing, [](QZTextTrackImpl* t) { t->setFontSize(std::nanf("")); }, 0},
        {"stroke width infinite", nothing,
         [](QZTextTrackImpl* t) { t->setStrokeWidth(std::numeric_limits<float>::infinity()); }, 0},
        {"font file", nothing, [](QZTextTrackImpl* t) { t->setFontFile("other.ttf"); }, 1},
        {"tracking", nothing, [](QZTextTrackImpl* t) { t->setTracking(50); }, 1 | 2},
        {"direction", nothing, [](QZTextTrackImpl* t) { t->setTextDirection(QZJWTextDirectionVertical); }, 1 | 2},
        {"alignment", nothing, [](QZTextTrackImpl* t) { t->setAlignment(QZJWTextAlignmentCenter); }, 2},
        {"stroke order, no stroke", nothing,
         [](QZTextTrackImpl* t) { t->setStrokeStyle(QZJWTextStrokeOverFill); }, 0},
        {"stroke order, stroked", [](QZTextTrackImpl* t) { t->setStrokeWidth(2); },
         [](QZTextTrackImpl* t) { t->setStrokeStyle(QZJWTextStrokeOverFill); }, 8},
    };
    for (const Case& c : cases) {
        QZTextTrackImpl* track = placeText("HI");
        ASSERT_NE(track, nullptr);
        // A new track starts with all four bits raised, 1 + 2 + 4 + 8 = 15, so that its first draw
        // does the full work.
        EXPECT_EQ(track->changeFlags(), 15u) << c.name;
        c.before(track);
        // The time must lie within the track's 5 seconds. The check after it stops the test if
        // flags remain, since they would mix with those of the change under test.
        drawAt(0.1);
        ASSERT_EQ(track->changeFlags(), 0u) << c.name;
        c.change(track);
        EXPECT_EQ(track->changeFlags(), c.flags) << c.name;
        // Removing the track keeps it out of the frames drawn for the cases that follow.
        edit->deleteTrack(track->trackId());
    }
}

TEST_F(QZTextTrackTest, ColoursKeepEightBitsAChannel) {
    QZTextTrackImpl* track = placeText("HI");
    track->setFillColor({0.5f, 0.5f, 0.5f, 1.0f});
    // The channels are packed as alpha, red, green, blue from the highest byte down. 0.5 * 255 =
    // 127.5 is cut to 127, or 0x7F, so reading the colour back gives 127 / 255, about 0.498, and
    // not 0.5.
    EXPECT_EQ(QZTextTrackImpl::packColor({0.5f, 0.5f, 0.5f, 1.0f}), 0xFF7F7F7Fu);
    const QZJWColor back = track->fillColor();
    EXPECT_FLOAT_EQ(back.r, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(back.g, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(back.b, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(back.a, 1.0f);
    // This is 0xFF7F7F7F in decimal. An opaque colour exceeds the largest signed 32-bit number, so
    // the document has to hold it as unsigned.
    EXPECT_NE(QZEdit::Test::jsonOf(*track).find("\"f_color\":4286545791"), std::string::npos);
}

TEST_F(QZTextTrackTest, CharacterSpaceIsThousandthsOfTheFontSize) {
    struct Case {
        int tracking;
        float size;
        int32_t space;
    };
    // The expected values follow tracking * 1000 / size without the fraction: 100 at size 40 gives
    // 2500, and 7 at size 3 gives 2333. The result for -7 is -2333, where rounding down would give
    // -2334. A size of zero or less must give 0, not a division by zero or a flipped sign.
    const Case cases[] = {{100, 40.0f, 2500}, {7, 3.0f, 2333}, {-7, 3.0f, -2333}, {0, 40.0f, 0},
                          // No size to scale by.
                          {100, 0.0f, 0},     {100, -5.0f, 0},   {100, 1e9f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(QZTextTrackImpl::characterSpace(c.tracking, c.size), c.space) << c.tracking << " at " << c.size;
    }
}

TEST_F(QZTextTrackTest, ATextStyleSetsColoursAndStrokeUntilReset) {
    QZTextTrackImpl* track = placeText("HI");
    const QZJWResource red =
        style("red", R"("style":{"fill":"#FF0000","stroke":"#00FF00","width":3,"strokeOverFill":true})");
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    // The style overwrites fill, stroke colour, stroke width and stroke order together, and the
    // track remembers the resource it came from.
    ASSERT_TRUE(track->setTextStyle(red, &error));
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    EXPECT_EQ(QZTextTrackImpl::packColor(track->fillColor()), 0xFFFF0000u);
    EXPECT_EQ(QZTextTrackImpl::packColor(track->strokeColor()), 0xFF00FF00u);
    EXPECT_FLOAT_EQ(track->strokeWidth(), 3.0f);
    EXPECT_EQ(track->strokeStyle(), QZJWTextStrokeOverFill);
    EXPECT_EQ(track->styleResource().resourcePath(), red.resourcePath());

    // Refusals leave the style in place.
    const QZJWResource bubble = QZEdit::Test::bubbleResource(dir, "bubble");
    // The code left by the successful call is set again explicitly, so the first refusal has to
    // write its own error to pass.
    error = QZJW_ERROR_NONE;
    EXPECT_FALSE(track->setTextStyle(bubble, &error));
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
    EXPECT_FALSE(track->setTextStyle(QZJWResource(), &error));
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    // A style folder that stopped being one after its resource was made.
    const QZJWResource gone = style("gone", R"("style":{"fill":"#0000FF"})");
    // The resource was valid when made and its file is removed afterwards, so the refusal below
    // must come from loading the config when the style is applied.
    ASSERT_TRUE(gone.isValid());
    ::unlink((gone.resourcePath() + "/config.json").c_str());
    // Captures what is logged while the broken style loads; the text itself isn't examined.
    Orvane::Test::LogCapture log;
    EXPECT_FALSE(track->setTextStyle(gone, &error));
    log.stop();
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    // After three refusals the fill and the resource path are still those of the red style, so a
    // failed call must not clear or half apply anything.
    EXPECT_EQ(QZTextTrackImpl::packColor(track->fillColor()), 0xFFFF0000u);
    EXPECT_EQ(track->styleResource().resourcePath(), red.resourcePath());

    // Resetting drops the resource and brings back the look of an untouched track: white fill and
    // stroke, no stroke width, and the fill drawn over the stroke.
    track->resetTextStyle();
    EXPECT_EQ(QZTextTrackImpl::packColor(track->fillColor()), 0xFFFFFFFFu);
    EXPECT_EQ(QZTextTrackImpl::packColor(track->strokeColor()), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(track->strokeWidth(), 0.0f);
    EXPECT_EQ(track->strokeStyle(), QZJWTextFillOverStroke);
    EXPECT_FALSE(track->styleResource().isValid());
}

TEST_F(QZTextTrackTest, AStoredStyleWinsOverStoredAndCopiedColours) {
    QZTextTrackImpl* track = placeText("HI");
    ASSERT_TRUE(track->setTextStyle(style("red", R"("style":{"fill":"#FF0000"})"), nullptr));
    // A copy takes the data, then the style again over it.
    track->setFillColor({0, 0, 1, 1});
    // The original now holds blue as data but still refers to the red style. Its copy comes out
    // red because the style is applied after the data, and it has all its flags raised because it
    // has never been drawn.
    auto* copy = dynamic_cast<QZTextTrackImpl*>(edit->cloneTrack(track->trackId()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->trackId(), track->trackId());
    EXPECT_EQ(copy->content(), "HI");
    EXPECT_EQ(QZTextTrackImpl::packColor(copy->fillColor()), 0xFFFF0000u);
    EXPECT_EQ(copy->changeFlags(), 15u);

    // "style_p" beats "t_attr" "f_color" (blue, as written above).
    const std::string json = QZEdit::Test::jsonOf(*track);
    // The number is 0xFF0000FF, opaque blue, which proves that the stored colour and the stored
    // style really disagree before the track is read back.
    ASSERT_NE(json.find("\"f_color\":4278190335"), std::string::npos) << json;
    rapidjson::Document value = QZEdit::Test::parse(json);
    // Reading follows the same order as copying: attributes first, style last. The style's folder
    // must still exist at this point, since the document refers to the style rather than settling
    // its colours.
    QZTextTrackImpl loaded(edit->internal(), value);
    EXPECT_EQ(QZTextTrackImpl::packColor(loaded.fillColor()), 0xFFFF0000u);
    EXPECT_TRUE(loaded.styleResource().isValid());
}

TEST_F(QZTextTrackTest, SizeComesFromTheFirstLayoutAndHitsFollowTheRotation) {
    QZTextTrackImpl* track = placeText("HI");
    // Before the first draw there is no layout to measure, so both sides are 0.
    EXPECT_EQ(track->trackWidth(), 0);
    EXPECT_EQ(track->trackHeight(), 0);
    drawAt(0.1);
    const int w = track->trackWidth();
    const int h = track->trackHeight();
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 10);
    EXPECT_TRUE(track->trackHitTest(64.0f, 32.0f));
    // Just inside a corner of the axis box: gone once the box turns 45°.
    const float cornerX = 64.0f + w / 2.0f - 1.0f;
    const float cornerY = 32.0f + h / 2.0f - 1.0f;
    EXPECT_TRUE(track->trackHitTest(cornerX, cornerY));
    track->setTrackRotation(45.0f);
    EXPECT_FALSE(track->trackHitTest(cornerX, cornerY));
    // Straight below the centre by half the height still hits: 24 px down becomes about 17 along
    // each turned axis, within 21 and 24. A full width to the side becomes about 30 and misses.
    EXPECT_TRUE(track->trackHitTest(64.0f, 32.0f + h / 2.0f));
    EXPECT_FALSE(track->trackHitTest(64.0f + w, 32.0f));
    // Not shown, never hit.
    track->setEnable(false);
    // The centre was hit before. Now the track is disabled and its start at 6 s lies after the
    // current time of 0.1 s.
    edit->setCurrentTime(0.1);
    track->setStartTime(6.0);
    EXPECT_FALSE(track->trackHitTest(64.0f, 32.0f));
}

TEST_F(QZTextTrackTest, TextIsDrawnInsideItsBoxAtThePosition) {
    QZTextTrackImpl* track = placeText("HI");
    const Frame white = frameAt(0.1);
    expectTextInsideItsBox(track, white);

    // The style is set on a track that has already been drawn in white, so the new colour has to
    // replace what the earlier frame left prepared.
    ASSERT_TRUE(track->setTextStyle(style("red", R"("style":{"fill":"#FF0000"})"), nullptr));
    const Frame red = frameAt(0.2);
    int lit = 0;
    for (const Rgba8& p : red.pixels) {
        if (Frame::lit(p)) {
            ++lit;
            // Edges blend with the black ground; no white is left.
            EXPECT_GE(p.r, 128);
            // A half-covered edge is about (128, 0, 0) in red but (128, 128, 128) in white, so
            // comparing green and blue with half the red tells them apart at any coverage.
            EXPECT_LT(p.g, p.r / 2);
            EXPECT_LT(p.b, p.r / 2);
        }
    }
    // Without this count an empty frame would pass, because the loop would have found no pixel to
    // check.
    EXPECT_GT(lit, 50);
}

TEST_F(QZTextTrackTest, ABubbleFramesTheTextAtItsOwnSize) {
    QZTextTrackImpl* track = placeText("HI");
    drawAt(0.1);
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    // The blue ground first, the text over it, its baseline 35 px down.
    const std::string comps =
        R"([{"name":"main","size":[100,50],"duration":20,"layers":[)"
        R"({"type":1,"uuid":"bg","source":"bg","range":[0,20],"transform":{"a":[0,0,0],"p":[0,0,0]}},)"
        R"({"type":1,"uuid":"txt","source":"txt","range":[0,20],"transform":{"a":[0,0,0],"p":[10,35,0]}}]}])";
    ASSERT_TRUE(track->setBubble(
        QZEdit::Test::bubbleResource(dir, "bubble",
                                     QZEdit::Test::bubbleConfig(R"("text_source":"txt")", 100, 50, comps)),
        &error));
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    // The bubble's own 100 x 50 replaces the measured text size at once, with no draw in between.
    EXPECT_EQ(track->trackWidth(), 100);
    EXPECT_EQ(track->trackHeight(), 50);
    EXPECT_FALSE(track->setBubble(style("red", R"("style":{"fill":"#FF0000"})"), &error));
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
    // The first frame after the bubble is set is drawn but not examined, so the test doesn't
    // require the bubble to show at once.
    frameAt(0.2);
    const Frame frame = frameAt(0.3);
    // The 100 x 50 box centred at (64, 32): blue at its corners, black
    // outside, the text lit inside.
    const Rgba8 blue(0, 0, 255, 255);
    // Centred at (64, 32), the box covers x from 14 up to 114 and y from 7 up to 57. Each of these
    // points lies 2 px inside both edges of its corner; the second set lies outside the box on
    // each of its four sides.
    for (const auto& corner : {std::make_pair(16, 9), std::make_pair(111, 9), std::make_pair(16, 54),
                               std::make_pair(111, 54)}) {
        EXPECT_TRUE(frame.at(corner.first, corner.second).near(blue, 3))
            << corner.first << "," << corner.second << ": " << frame.at(corner.first, corner.second);
    }
    for (const auto& out : {std::make_pair(5, 32), std::make_pair(122, 32), std::make_pair(64, 2),
                            std::make_pair(64, 61)}) {
        EXPECT_TRUE(frame.at(out.first, out.second).near(Rgba8(0, 0, 0, 255), 3)) << out.first << "," << out.second;
    }
    int white = 0;
    for (int y = 7; y < 57; ++y) {
        for (int x = 14; x < 114; ++x) {
            const Rgba8 p = frame.at(x, y);
            // Red and green must both be high, so the blue ground, which has neither, isn't
            // counted and what remains is the white text.
            white += p.r >= 128 && p.g >= 128 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);

    track->removeBubble();
    EXPECT_FALSE(track->bubbleResource().isValid());
    frameAt(0.4);
    // Without the bubble the box must again be the one measured from the text, or the 100 x 50
    // size would still be reported here.
    expectTextInsideItsBox(track, frameAt(0.5));
}

TEST_F(QZTextTrackTest, ATextAnimationHidesTheCharactersForItsLength) {
    QZTextTrackImpl* track = placeText("HI");
    // Builds 21 zeros, one for each frame from 0 to 20, so the opacity stays at 0 for the whole
    // animation.
    std::string zeros;
    for (int f = 0; f <= 20; ++f) {
        zeros += f > 0 ? ",0" : "0";
    }
    const QZJWResource hide = QZEdit::Test::textAnimationResource(
        dir, "hide",
        QZEdit::Test::textAnimationConfig(20, R"([{"selector":[{"type":1}],"opacity":{"value":[)" + zeros + "]}}]"));
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    QZJWTextAnimationEffect* effect = track->addTextAnimation(hide, 1.0, -1, &error);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    EXPECT_EQ(track->numTextAnimations(), 1u);
    EXPECT_EQ(track->getTextAnimation(effect->uuid()), effect);
    // A resource of another type gives null and an error, and leaves the list as it was; the count
    // of 1 at the end depends on that.
    EXPECT_EQ(track->addTextAnimation(style("s", ""), 1.0, -1, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);

    auto litCount = [](const Frame& frame) {
        return std::count_if(frame.pixels.begin(), frame.pixels.end(), Frame::lit);
    };
    // The animation lasts 1 s from the start of the track, so 0.5 s falls inside it and nothing
    // may be lit, while at 1.5 s it is over and the text is back.
    frameAt(0.4);
    EXPECT_EQ(litCount(frameAt(0.5)), 0);
    frameAt(1.4);
    EXPECT_GT(litCount(frameAt(1.5)), 50);

    // Copies go at the index; removal takes the uuid out of the list.
    QZJWTextAnimationEffect* copy = track->addTextAnimationByCopy(effect, 0, &error);
    ASSERT_NE(copy, nullptr);
    // Index 0 puts the copy ahead of the original, whereas -1 above appended. The copy has its own
    // uuid, so removing it leaves the original and the count returns to 1.
    EXPECT_EQ(track->getTextAnimations().front(), copy);
    EXPECT_EQ(track->addTextAnimationByCopy(nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    EXPECT_TRUE(track->removeTextAnimation(copy->uuid()));
    EXPECT_FALSE(track->removeTextAnimation("no such id"));
    EXPECT_EQ(track->numTextAnimations(), 1u);
}

TEST_F(QZTextTrackTest, CompositesMakeCopyAndReadTextTracks) {
    QZTextTrackImpl* track = placeText("HI", 4.0);
    EXPECT_EQ(track->trackType(), QZJWTrackTypeText);
    EXPECT_DOUBLE_EQ(track->trackDuration(), 4.0);
    EXPECT_TRUE(track->isValid());
    EXPECT_DOUBLE_EQ(track->trackSourceDuration(), 0.0);
    // The values differ from the defaults so that a field lost in writing or reading shows up; a
    // default would come back unnoticed.
    track->setFontSize(30.0f);
    track->setTracking(20);
    track->setAlignment(QZJWTextAlignmentCenter);
    track->setStrokeWidth(1.5f);
    ASSERT_TRUE(track->setTextStyle(style("red", R"("style":{"fill":"#FF0000"})"), nullptr));
    ASSERT_TRUE(track->setBubble(QZEdit::Test::bubbleResource(dir, "bubble"), nullptr));
    ASSERT_NE(track->addTextAnimation(QZEdit::Test::textAnimationResource(
                                          dir, "anim", QZEdit::Test::textAnimationConfig(20, "[]")),
                                      1.0, -1, nullptr),
              nullptr);
    drawAt(0.1);

    const std::string first = edit->internal()->toJsonString();
    ASSERT_NE(first.find("\"type\":2"), std::string::npos);
    ASSERT_NE(first.find("\"text_o\":{\"t_attr\":{\"cont\":\"HI\""), std::string::npos) << first;
    std::unique_ptr<QZEditManagerInternal> reread(
        new QZEditManagerInternal(QZJWOptions(kWidth, kHeight, 30), first, false, 0, -1));
    // Comparing the whole text covers each field written, including those not checked one by one
    // below. It needs the same canvas options and stable formatting of numbers.
    EXPECT_EQ(reread->toJsonString(), first);
    auto* back = dynamic_cast<QZTextTrackImpl*>(reread->track(track->trackId()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->content(), "HI");
    EXPECT_FLOAT_EQ(back->fontSize(), 30.0f);
    EXPECT_EQ(back->tracking(), 20);
    // Change flags start afresh on reading: the track has all of them raised, although the one it
    // was written from had been drawn.
    EXPECT_EQ(back->changeFlags(), 15u);
    EXPECT_TRUE(back->bubbleResource().isValid());
    EXPECT_EQ(back->numTextAnimations(), 1u);
    ASSERT_NE(first.find("\"t_anims\":{\"bubble\":"), std::string::npos) << first;
}

TEST_F(QZTextTrackTest, BadTextAttributesAreSkippedOrDrawnWithDefaults) {
    QZCompositeImpl* composite = edit->internal();
    // Capturing starts before the first bad document and ends after the last draw, because the
    // messages looked for below come from both reading and drawing.
    Orvane::Test::LogCapture log;
    // Wrong types keep the defaults.
    rapidjson::Document wrong = QZEdit::Test::parse(
        R"({"type":2,"base":{"t_dur":2},"text_o":{"t_attr":{"cont":5,"f_color":-1,"s_color":"red",)"
        R"("s_width":"2","f_size":[1],"f_file":7,"tracking":1.5,"s_style":"x","direct_t":null,"align_t":{}}}})");
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    // Each attribute has a type its setting can't take, such as a negative colour or a fractional
    // tracking. The track is still made and reports no error; the bad values are left out one by
    // one and the defaults stay.
    auto* skipped = dynamic_cast<QZTextTrackImpl*>(composite->createTrackFromJson(wrong, &error));
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    EXPECT_EQ(skipped->content(), "");
    EXPECT_EQ(QZTextTrackImpl::packColor(skipped->fillColor()), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(skipped->fontSize(), 40.0f);
    EXPECT_EQ(skipped->fontFile(), kDejaVuSans);
    EXPECT_EQ(skipped->tracking(), 0);
    // No "text_o", or one of another type: the base alone.
    for (const char* object : {R"({"type":2,"base":{"t_dur":2.5}})", R"({"type":2,"text_o":[]})",
                               R"({"type":2,"text_o":{"t_attr":3,"style_p":4,"t_anims":5}})",
                               R"({"type":2,"text_o":{"t_anims":{"t_anims":[{"base":{}},3]}}})"}) {
        rapidjson::Document value = QZEdit::Test::parse(object);
        auto* bare = dynamic_cast<QZTextTrackImpl*>(composite->createTrackFromJson(value, &error));
        ASSERT_NE(bare, nullptr) << object;
        EXPECT_EQ(bare->numTextAnimations(), 0u) << object;
        // The bare tracks join the edit so that the draws at the end run over them as well.
        edit->addGroupAtIndex(-1)->addTrack(bare, 0.0);
    }
    // Sizes 0 and 1e9, a missing font file, empty content: frames draw.
    QZTextTrackImpl* tiny = placeText("zero");
    tiny->setFontSize(0.0f);
    // With size 0 there is nothing to scale the tracking by; this takes the zero-size case of
    // characterSpace through a real layout.
    tiny->setTracking(100);
    QZTextTrackImpl* huge = placeText("huge");
    huge->setFontSize(1e9f);
    QZTextTrackImpl* empty = placeText("");
    QZTextTrackImpl* missing = placeText("HI");
    missing->setFontFile("/nowhere/font.ttf");
    edit->addGroupAtIndex(-1)->addTrack(skipped, 0.0);
    drawAt(0.1);
    drawAt(0.2);
    const std::string text = log.stop();
    // A skipped attribute is named in the log, and so is the path of a font that can't be opened,
    // so bad input doesn't vanish silently.
    EXPECT_NE(text.find("\"f_color\""), std::string::npos) << text;
    EXPECT_NE(text.find("/nowhere/font.ttf"), std::string::npos) << text;
    // Empty content keeps a width of 0 even after being drawn.
    EXPECT_EQ(empty->trackWidth(), 0);
    // The missing font drew with the default one.
    EXPECT_GT(missing->trackWidth(), 10);
}

} // namespace
