/*
 * Runs TextSourceProvider on text templates given as JSON, with the GL set up by the fixture. A
 * test makes a provider through make, may lay user overrides over it, then calls readNextFrame to
 * lay out and animate the text, and updateTextureWithCurrentFrameData to draw it.
 * CapturingProvider copies the animation records on their way from the read to the vertex buffer,
 * so values can be checked without looking at pixels. The rebuild flags are the state that links
 * the steps: overrides raise them, and a read followed by a draw brings them to zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/RenderSettings.h"
#include "text/TextAnimatorGroup.h"
#include "text/TextProviderTestSupport.h"
#include "text/TextSourceProvider.h"
#include "text/TextTestFonts.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::TestTextHost;
using Orvane::Test::textTemplate;
using Orvane::Test::wholeTextSelector;

namespace {

// Keeps the records the frame read hands to the drawing, and lets a test
// set the text rectangle directly.
class CapturingProvider : public TextSourceProvider {
public:
    using TextSourceProvider::TextSourceProvider;

    // Gives getTextRect fractional numbers to round that a real layout would not yield on demand.
    void setTextRect(const Rect& rect) { mTextRect = rect; }
    GLRenderDestination* destination() const { return mDestination.get(); }

    // Copies from the latest build. A read that builds nothing leaves the earlier records here.
    std::vector<AnimationData> records;
    int builds = 0;

protected:
    // The copy is taken before the base class runs, because the base gets the records by non-const
    // reference. The forward call has to stay: without it no vertex data is built and nothing can
    // be drawn.
    void buildVertexBuffer(std::vector<AnimationData>& r) override {
        records = r;
        ++builds;
        TextSourceProvider::buildVertexBuffer(r);
    }
};

class TextSourceProviderTest : public Orvane::Test::GLTestFixture {
protected:
    // The base fixture goes first, since the frame buffers handed to the host belong to its setup.
    void SetUp() override {
        GLTestFixture::SetUp();
        RenderSettings::setDefaultFont(Orvane::Test::kDejaVuSans);
        host.mFrameBuffers = frameBuffers();
    }

    // The parsed document is gone when this returns, so the provider can work only with what its
    // constructor took out of the JSON. The host is passed by address and must outlive the
    // provider.
    std::unique_ptr<CapturingProvider> make(const std::string& json, bool animation = true) {
        const auto root = parseJson(json);
        EXPECT_TRUE(root->IsObject()) << json;
        return std::make_unique<CapturingProvider>(*root, &host, animation);
    }

    // One read and one drawing pass at the frame.
    bool readAndDraw(TextSourceProvider& provider, long long frame) {
        // The result is that of the read alone. The drawing pass runs even after a failed read,
        // and its own result is dropped.
        const bool read = provider.readNextFrame(frame, frame / 25.0, true);
        GLTexture texture;
        provider.updateTextureWithCurrentFrameData(nullptr, &texture);
        clear();
        return read;
    }

    // Providers keep the address of this object. It is a fixture member, so it outlives those a
    // test holds in local variables.
    TestTextHost host;
};

// Starts with a comma because it is spliced in after other members of the template. The text is
// "AB" from frame 0 and "LATER" from frame 3.
const char* kDocument = R"(,"document":{"value":[{"index":0,"value":"AB"},{"index":3,"value":"LATER"}]})";

// The same template is loaded twice. With animation off, the document track and the animators are
// left out and the plain "HI" remains; with it on, the track replaces that text.
TEST_F(TextSourceProviderTest, DocumentOnlyWithAnimation) {
    auto still = make(textTemplate("HI", 40, "", "[]", kDocument), false);
    EXPECT_TRUE(still->readNextFrame(nullptr));
    EXPECT_EQ(still->getTextBuilder()->mContent, "HI");
    EXPECT_TRUE(still->animatorGroups().empty());
    EXPECT_EQ(still->animationTypes(), 0u);

    auto animated = make(textTemplate("HI", 40, "", "[]", kDocument), true);
    // A fresh provider reads frame 0.
    EXPECT_TRUE(animated->readNextFrame(nullptr));
    EXPECT_EQ(animated->getTextBuilder()->mContent, "AB");
    EXPECT_EQ(animated->animationTypes() & 1u, 1u);
    EXPECT_TRUE(animated->readNextFrame(3, 0.0, true));
    EXPECT_EQ(animated->getTextBuilder()->mContent, "LATER");
    // One layout entry for each of the five letters in "LATER", so the layout was redone along
    // with the text.
    EXPECT_EQ(animated->getLayoutData().size(), 5u);
}

// An empty animator array still yields one group. Code that walks the groups has to ask isValid
// and cannot rely on the count.
TEST_F(TextSourceProviderTest, EmptyAnimatorArrayGivesAnInvalidGroupAndTextStillDraws) {
    auto provider = make(textTemplate("HI", 40));
    ASSERT_EQ(provider->animatorGroups().size(), 1u);
    EXPECT_FALSE(provider->animatorGroups()[0]->isValid());
    EXPECT_TRUE(readAndDraw(*provider, 0));
    EXPECT_GT(provider->getTextRect().z, 0.0f);
}

TEST_F(TextSourceProviderTest, RebuildFlagsFollowOverrides) {
    auto provider = make(textTemplate("HI", 40, R"(,"width":2)"));
    // 15 is the four low bits together: a new provider has everything still to build. The checks
    // below use 1 and 2 for the text map and the animation, and 8 for the shader.
    EXPECT_EQ(provider->rebuildFlags(), 15u);
    readAndDraw(*provider, 0);
    EXPECT_EQ(provider->rebuildFlags(), 0u);
    EXPECT_FALSE(provider->changed());

    // The same (cleared) overrides as the provider's copy: nothing.
    UserTextData none;
    // The reset is needed for equality. A record never written holds zero colours that are not
    // nil, and would differ from the provider's cleared copy.
    none.reset();
    provider->setUserTextData(&none);
    EXPECT_EQ(provider->rebuildFlags(), 0u);

    // Stroke width 2 to 3: text map and animation, not the shader.
    UserTextData wider;
    wider.setStrokeWidth(3.0f);
    provider->setUserTextData(&wider);
    EXPECT_EQ(provider->rebuildFlags(), 3u);
    provider->readNextFrame(1, 0.0, true);
    // Looked at between the read and the draw, because the draw leaves no flag standing.
    EXPECT_EQ(provider->rebuildFlags() & 8u, 0u);
    readAndDraw(*provider, 1);
    EXPECT_EQ(provider->rebuildFlags(), 0u);

    // 3 to 0 and 0 to 3 both change the record layout: shader rebuilt.
    for (float width : {0.0f, 3.0f}) {
        UserTextData stroke;
        stroke.setStrokeWidth(width);
        provider->setUserTextData(&stroke);
        provider->readNextFrame(1, 0.0, true);
        EXPECT_EQ(provider->rebuildFlags() & 8u, 8u) << width;
        readAndDraw(*provider, 1);
    }

    UserTextData content;
    content.setContent("NEW");
    provider->setUserTextData(&content);
    // New content asks for the same two rebuilds as a step in stroke width: 1 + 2 = 3.
    EXPECT_EQ(provider->rebuildFlags(), 3u);
    EXPECT_TRUE(readAndDraw(*provider, 2));
    EXPECT_EQ(provider->getTextBuilder()->mContent, "NEW");
    EXPECT_EQ(provider->rebuildFlags(), 0u);
}

// One animator list with the opacity and scale that each glyph's record should end up with.
struct CombinationCase {
    const char* what;
    std::string animators;
    float opacity;
    Vec2 scale;
};

// Each animator moves the value left by the one before it toward its own target by its weight: new
// = old + (target - old) * weight, starting from opacity 1 and scale 1. The results are not
// products of the targets.
TEST_F(TextSourceProviderTest, AnimatorsCombineInOrder) {
    // Traced: at weight 1 the opacity goes 1 to 0.5 to 0.2, where a product would give 0.1. At
    // weight 0.5 with target 0 it goes 1 to 0.5 to 0.25. Scale 2 at weight 0.5 gives 1 + (2 - 1) *
    // 0.5 = 1.5.
    const std::vector<CombinationCase> cases = {
        {"opacity 0.5 then 0.2 at weight 1",
         R"([{"selector":)" + wholeTextSelector(1.0f) + R"(,"opacity":{"value":[50]}},{"selector":)" +
             wholeTextSelector(1.0f) + R"(,"opacity":{"value":[20]}}])",
         0.2f, Vec2(1.0f, 1.0f)},
        {"opacity 0 then 0 at weight 0.5",
         R"([{"selector":)" + wholeTextSelector(0.5f) + R"(,"opacity":{"value":[0]}},{"selector":)" +
             wholeTextSelector(0.5f) + R"(,"opacity":{"value":[0]}}])",
         0.25f, Vec2(1.0f, 1.0f)},
        {"scale 2 at weight 0.5", R"([{"selector":)" + wholeTextSelector(0.5f) + R"(,"scale":{"value":[[200,200]]}}])",
         1.0f, Vec2(1.5f, 1.5f)},
    };
    for (const CombinationCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto provider = make(textTemplate("ABC", 40, "", c.animators));
        ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
        // One record per glyph. The count is asserted so that the loop below cannot pass by
        // running over nothing.
        ASSERT_EQ(provider->records.size(), 3u);
        for (const AnimationData& r : provider->records) {
            EXPECT_NEAR(r.mOpacity, c.opacity, 1e-5f);
            EXPECT_NEAR(r.mScale.x, c.scale.x, 1e-5f);
            EXPECT_NEAR(r.mScale.y, c.scale.y, 1e-5f);
            // No fill animator: the fill record stays nil.
            EXPECT_TRUE(r.mFillColor.isNil());
        }
    }
}

// Positions in a template are meant for its authored font size. Here the size goes from 40 to 80,
// a factor of 2, so the offset of -10 becomes -20.
TEST_F(TextSourceProviderTest, DistancesScaleWithTheSizeOverAuthoredSize) {
    auto provider =
        make(textTemplate("AB", 40, "", R"([{"selector":)" + wholeTextSelector(1.0f) + R"(,"position":{"value":[[0,-10]]}}])"));
    UserTextData bigger;
    bigger.setFontSize(80);
    provider->setUserTextData(&bigger);
    ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
    ASSERT_EQ(provider->records.size(), 2u);
    for (const AnimationData& r : provider->records) {
        EXPECT_NEAR(r.mPosition.x, 0.0f, 1e-5f);
        EXPECT_NEAR(r.mPosition.y, -20.0f, 1e-5f);
    }
}

TEST_F(TextSourceProviderTest, FillAnimatorStartsFromTheTextFill) {
    // Full weight toward opaque red from a blue text.
    auto provider = make(textTemplate("AB", 40, R"(,"fill":"#0000FF")",
                                      R"([{"selector":)" + wholeTextSelector(0.0f) +
                                          R"(,"text_fill":{"color":{"value":["#FF0000"]},"opacity":{"value":[100]}}}])"));
    ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
    ASSERT_EQ(provider->records.size(), 2u);
    // Weight 0: the record takes the builder's fill and keeps it.
    for (const AnimationData& r : provider->records) {
        // A fill animator makes the record non-nil even when its weight is 0. Nil is kept for
        // records that no fill animator has touched.
        ASSERT_FALSE(r.mFillColor.isNil());
        EXPECT_NEAR(r.mFillColor.r(), 0.0f, 1e-3f);
        EXPECT_NEAR(r.mFillColor.b(), 1.0f, 1e-3f);
    }
}

TEST_F(TextSourceProviderTest, AFillChannelWithoutAnimationRecordsCarriesTheTextFill) {
    auto provider = make(textTemplate("AB", 40, R"(,"fill":"#0000FF")",
                                      R"([{"selector":)" + wholeTextSelector(1.0f) +
                                          R"(,"text_fill":{"color":{"value":["#FF0000"]}}}])"));
    // This pass clears the flags of a new provider, so the read below rebuilds on account of the
    // text map alone.
    readAndDraw(*provider, 0);
    // A new text map without an animation change: every record is the
    // default one, whose fill is nil; the channel shows the text's own fill.
    provider->markRebuildTextMap();
    ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
    // The layout of a record follows the loaded animators, so the fill channel is there even while
    // the records are default ones.
    ASSERT_EQ(provider->recordLength(), 14);
    const std::vector<float>& v = provider->vertexData();
    ASSERT_EQ(v.size(), 28u);
    for (size_t glyph = 0; glyph < 2; ++glyph) {
        // Each glyph takes 14 floats, with the fill's r, g, b and a at offsets 10 to 13. For glyph
        // 1 that is 14 + 10 = 24 up to 27, the last of the 28 floats.
        const float* fill = &v[glyph * 14 + 10];
        EXPECT_FLOAT_EQ(fill[0], 0.0f);
        EXPECT_FLOAT_EQ(fill[2], 1.0f);
        EXPECT_FLOAT_EQ(fill[3], 1.0f);
    }
}

// A track reads once to measure its new text and its layer reads again
// before drawing: the map is laid out once, and the draw still shows the new
// text exactly as a provider that read it once.
TEST_F(TextSourceProviderTest, ASecondReadBeforeTheDrawDrawsTheNewText) {
    auto reference = make(textTemplate("WAVE", 40), false);
    ASSERT_TRUE(readAndDraw(*reference, 0));
    const Orvane::Test::Image expected = readBack(reference->destination());

    // Starts from a much narrower text, so a texture size left over from "I" would show in the
    // comparison.
    auto provider = make(textTemplate("I", 40), false);
    ASSERT_TRUE(readAndDraw(*provider, 0));
    // The content goes straight into the builder, past the override record whose comparison raises
    // the flags, so the test marks the text map itself.
    provider->getTextBuilder()->setContent("WAVE");
    provider->markRebuildTextMap();
    ASSERT_TRUE(provider->readNextFrame(1, 0.0, true));
    ASSERT_TRUE(provider->readNextFrame(1, 0.0, true));
    GLTexture texture;
    ASSERT_TRUE(provider->updateTextureWithCurrentFrameData(nullptr, &texture));
    const Orvane::Test::Image drawn = readBack(provider->destination());
    clear();

    // Sizes are asserted first, since comparing rows of differently sized images would say little
    // about the text.
    ASSERT_EQ(drawn.width(), expected.width());
    ASSERT_EQ(drawn.height(), expected.height());
    EXPECT_TRUE(drawn.glRows() == expected.glRows());
    // Two blank images would also be equal, so at least one pixel has to be fairly opaque.
    EXPECT_TRUE(std::any_of(drawn.glRows().begin(), drawn.glRows().end(),
                            [](const Orvane::Test::Rgba8& p) { return p.a >= 128; }));
}

TEST_F(TextSourceProviderTest, TextRectWidensToWholePixels) {
    auto provider = make(textTemplate("A", 40));
    provider->setTextRect(Rect(0.4f, 1.6f, 10.2f, 5.0f));
    const Rect r = provider->getTextRect();
    // The origin is rounded down and the size is rounded up, each number by itself: 0.4 to 0, 1.6
    // to 1, 10.2 to 11, while 5.0 is whole and stays.
    EXPECT_EQ(r, Rect(0.0f, 1.0f, 11.0f, 5.0f));
}

// The union of one line's unanimated cells.
Rect lineBox(const std::vector<TextBuilder::LayoutData>& records) {
    // The limits start inside out so that the first cell replaces all four. An empty list would
    // give a negative size, so callers pass the layout of a text that was read.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const auto& r : records) {
        left = std::min(left, r.mLayoutRect.getLeft());
        top = std::min(top, r.mLayoutRect.getTop());
        right = std::max(right, r.mLayoutRect.getRight());
        bottom = std::max(bottom, r.mLayoutRect.getBottom());
    }
    return Rect(left, top, right - left, bottom - top);
}

// The expected box is worked out from the layout cells, which carry no alignment, and then
// shifted. Alignment moves only x; y and the size stay as laid out.
TEST_F(TextSourceProviderTest, PureTextRectAppliesAlignment) {
    struct Case {
        const char* what;
        const char* properties;
        float boxWidth;
        float shift; // times the line width
    };
    const Case cases[] = {
        {"point text, right", R"(,"align":1)", 0.0f, -1.0f},
        {"point text, centre", R"(,"align":2)", 0.0f, -0.5f},
        {"box text, centre", R"(,"align":2,"box_text":1,"bound":[0,0,400,200])", 400.0f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto provider = make(textTemplate("Hello", 40, c.properties));
        ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
        const Rect line = lineBox(provider->getLayoutData());
        const float shift = c.boxWidth > 0.0f ? (c.boxWidth - line.z) * 0.5f : c.shift * line.z;
        const Rect pure = provider->getPureTextRectWithoutAnim();
        EXPECT_NEAR(pure.x, line.x + shift, 1e-3f);
        EXPECT_NEAR(pure.y, line.y, 1e-3f);
        EXPECT_NEAR(pure.z, line.z, 1e-3f);
        EXPECT_NEAR(pure.w, line.w, 1e-3f);
    }

    // Vertical text: the box turned a quarter clockwise, (x, y) -> (-y, x).
    auto vertical = make(textTemplate("Hello", 40, R"(,"direction":1)"));
    ASSERT_TRUE(vertical->readNextFrame(0, 0.0, true));
    const Rect line = lineBox(vertical->getLayoutData());
    const Rect pure = vertical->getPureTextRectWithoutAnim();
    // The turn maps the bottom edge to the new left edge and swaps width and height. A line box at
    // (0, -30) of size 100 by 40 has its bottom at 10 and becomes (-10, 0) of size 40 by 100.
    EXPECT_NEAR(pure.x, -line.getBottom(), 1e-3f);
    EXPECT_NEAR(pure.y, line.x, 1e-3f);
    EXPECT_NEAR(pure.z, line.w, 1e-3f);
    EXPECT_NEAR(pure.w, line.z, 1e-3f);
}

// Covers four ways for a load to fail: no file, JSON that is cut off, a root that is not an
// object, and members of the wrong kind.
TEST_F(TextSourceProviderTest, BadTemplatesLoadNothingAndNeverCrash) {
    ScopedTempDir dir;
    const std::string garbage = dir.file("garbage.json");
    const std::string array = dir.file("array.json");
    const std::string wrongTypes = dir.file("types.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(garbage, "{\"text_property\": {\"default\": \"HI\""));
    ASSERT_TRUE(Orvane::Test::writeFileText(array, "[1,2,3]"));
    ASSERT_TRUE(Orvane::Test::writeFileText(
        wrongTypes, R"({"text_property":5,"document":"x","animator":{"a":1},"fps":"x","duration":[]})"));
    for (const std::string& path : {dir.file("missing.json"), garbage, array, wrongTypes}) {
        SCOPED_TRACE(path);
        TextSourceProvider provider(path, &host, true);
        // A failed load does not make the provider invalid. The caller learns of it from the read,
        // which returns false.
        EXPECT_TRUE(provider.isValid());
        EXPECT_EQ(provider.getFilePath(), path);
        // No content: nothing to draw, and the pass hands out a small empty target.
        EXPECT_FALSE(provider.readNextFrame(nullptr));
        GLTexture texture;
        EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        clear();
    }
}

// A font name or file the template asks for in vain is replaced by a fallback. A user's font path
// that cannot be opened is not, and the read fails.
TEST_F(TextSourceProviderTest, UnknownFontsFallBackAndBrokenFontFilesDrawNothing) {
    auto provider = make(textTemplate("HI", 40, R"(,"font_file":"nope.ttf","font_family":"Nope")"));
    EXPECT_TRUE(provider->readNextFrame(0, 0.0, true));

    UserTextData broken;
    broken.setFontFile("/nonexistent/font.ttf");
    provider->setUserTextData(&broken);
    EXPECT_FALSE(provider->readNextFrame(1, 0.0, true));
    // The width drops to 0 rather than staying at that of the frame read before.
    EXPECT_EQ(provider->getTextRect().z, 0.0f);
}

} // namespace

// The provider frees the builder and the animator groups it made, also when
// its own builder is handed back to it, and never those it borrows; the
// sanitizer build's leak and use-after-free checks judge the ends.
TEST_F(TextSourceProviderTest, FreesWhatItMadeAndNeverWhatItBorrows) {
    const std::string json =
        textTemplate("HI", 40, "", R"([{"selector":)" + wholeTextSelector(1.0f) + R"(,"opacity":{"value":[50]}}])");
    auto provider = make(json);
    TextBuilder* own = provider->getTextBuilder();
    // Handing back the same pointer must not free the builder first. The draw below uses it, and
    // the provider's end must free it exactly once.
    provider->setBuilder(own);
    EXPECT_EQ(provider->getTextBuilder(), own);
    EXPECT_TRUE(readAndDraw(*provider, 0));
    provider.reset();

    const auto root = parseJson(json);
    auto lentGroup = std::make_unique<TextAnimatorGroup>(*root);
    // Plain pointers only: lentGroup keeps ownership throughout, and setAnimators takes the place
    // of the groups made by the constructor.
    std::vector<TextAnimatorGroup*> lent{lentGroup.get()};
    provider = make(json);
    provider->setAnimators(lent);
    EXPECT_EQ(provider->animatorGroups(), lent);
    // Loading again makes groups of the provider's own in place of the lent ones.
    provider->loadFromJson(*root);
    ASSERT_EQ(provider->animatorGroups().size(), 1u);
    // The lent group is still alive here, so its address cannot have been reused, and a different
    // pointer proves a new group.
    EXPECT_NE(provider->animatorGroups()[0], lentGroup.get());
    // This builder lives on the stack, so the provider must never delete it. The provider is reset
    // before the function ends and so does not outlive it.
    TextBuilder lentBuilder(std::string("LENT"), TextBuilder::LoadPerUse);
    provider->setBuilder(&lentBuilder);
    provider->setAnimators(lent);
    provider.reset();
    // Both lent objects are used once more after the provider is gone, which would show if it had
    // freed them.
    EXPECT_EQ(lentBuilder.mContent, "LENT");
    EXPECT_NE(lentGroup->generateAnimationTypes(), 0);
}
