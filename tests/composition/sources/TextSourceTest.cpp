// Text sources: when they redraw, how template versions time their
// animation, unloading, the anchor offset and the accessors of other kinds.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "composition/CompositionTestSupport.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "template/RenderSettings.h"
#include "template/TemplateJson.h"
#include "text/TextAnimatorGroup.h"
#include "text/TextSourceProvider.h"
#include "text/UserTextData.h"

namespace Orvane {
namespace Test {
namespace {

using Core::AVSource;
using Core::TimeUnit;

// The templates in these tests name no font of their own, so their text relies on this default,
// which SetUp sets.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 50 frames at 25 fps of a fading "HI".
const char* kTextTemplate = R"({"description":"fade","fps":25,"duration":50,"text_property":{"default":"HI",)"
                            R"("size":40},"animator":[{"selector":[{"type":1}],"opacity":{"value":[0,100]}}]})";

// The main composition lasts 250 frames at 25 fps, 10 s, longer than the 8 s layer the tests put
// on the source. The asset list is empty because each test creates its source through the manager.
// The version is spliced in unescaped, so it must be plain text.
std::string configJson(const std::string& version) {
    return R"({"version":")" + version +
           R"(","type":513,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64],"duration":250}],)"
           R"("assets":[]})";
}

class TextSourceTest : public GLTestFixture {
protected:
    void SetUp() override {
        GLTestFixture::SetUp();
        // Set on the class rather than on a manager, so it is in place before a test builds its
        // TextWorld.
        Core::RenderSettings::setDefaultFont(kDejaVuSans);
    }

};

// A text source on the template's text file, used by one layer of 8 s. The
// layer goes before the template's manager.
struct TextWorld {
    // The given text is stored as text.json in the template folder, and the source is created from
    // that file's path. createTextSource returns a key, which is then used to look the source up
    // in the manager.
    explicit TextWorld(const std::string& version, const std::string& text = kTextTemplate)
        : t(configJson(version), {{"text.json", text}}, false) {
        const std::string key = t.manager->createTextSource(t.config->dataFile("text.json"), true, "text", "");
        source = t.manager->source(key);
        layer = std::make_unique<Core::RenderAVLayer>(t.manager.get());
        // 200 frames at 25 fps are 8 s, four times the 50 frames of the default text animation, so
        // a stretched animation can be told from one that keeps its own length.
        layer->setLayerDuration(TimeUnit(200LL, 25.0));
        layer->setAVSource(source);
    }
    ~TextWorld() { layer.reset(); }

    // Frames count at 25 fps, the rate of both the template and the text, so frame 25 is one
    // second in.
    void update(long long frame) { source->update(layer.get(), TimeUnit(frame, 25.0), true); }

    // Declared first, so it is built before the constructor body needs its manager and is
    // destroyed after the other members.
    TemplateFolder t;
    // Looked up from the manager and not deleted here.
    AVSource* source = nullptr;
    std::unique_ptr<Core::RenderAVLayer> layer;
};

// A redraw of the text draws its glyphs twice: their colours, then blended.
constexpr size_t kDrawsPerRedraw = 2;

TEST_F(TextSourceTest, RedrawsOncePerFrameAndAgainForHostEdits) {
    TextWorld world("2.2.8");
    AVSource* source = world.source;
    ASSERT_NE(source, nullptr);
    ScopedGLRecording recording;
    world.update(3);
    // The same frame again must add no draws: the count below stays at 2, not 4.
    world.update(3);
    EXPECT_EQ(recording->count("glDrawArraysInstanced"), kDrawsPerRedraw);
    const int narrow = source->width(false);
    EXPECT_GT(narrow, 0);

    // The frame stays at 3, so only the edit can cause the next redraw. The recording is
    // cumulative, hence 4 draws in total afterwards.
    source->getUserTextData()->setContent("HIHI");
    world.update(3);
    EXPECT_EQ(recording->count("glDrawArraysInstanced"), 2 * kDrawsPerRedraw);
    EXPECT_GT(source->width(false), narrow);
    // The update has consumed the edit; a mask left set would mark the text as still changed.
    EXPECT_EQ(source->getUserTextData()->changeMask(), 0u);
    clear();
}

TEST_F(TextSourceTest, OldTemplatesStretchTheAnimationToTheLayer) {
    struct Case {
        const char* version;
        long long frames;
    };
    // 200 is the layer's length in frames and 50 the animation's own. 2.2.7 and 2.2.8 sit on
    // either side of the change in behaviour.
    const Case cases[] = {{"2.2.7", 200}, {"2.2.8", 50}, {"1.0.0", 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TextWorld world(c.version);
        AVSource* source = world.source;
        world.update(0);
        Core::TextSourceProvider* provider = source->getTextProvider();
        ASSERT_NE(provider, nullptr);
        // The default text has one animator entry. Asserting this first keeps the index 0 below
        // within bounds.
        ASSERT_EQ(provider->animatorGroups().size(), 1u);
        EXPECT_EQ(provider->animatorGroups()[0]->frame(), c.frames);

        // After an unload the next update makes a new provider, timed again.
        source->forceUnload(false);
        // Started after the first update, so it counts only the redraw that follows the unload,
        // although the frame is still 0.
        ScopedGLRecording recording;
        world.update(0);
        EXPECT_EQ(recording->count("glDrawArraysInstanced"), kDrawsPerRedraw);
        // Fetched anew, because the pointer taken before the unload belongs to the earlier
        // provider.
        ASSERT_NE(source->getTextProvider(), nullptr);
        EXPECT_EQ(source->getTextProvider()->animatorGroups()[0]->frame(), c.frames);
        clear();
    }
}

TEST_F(TextSourceTest, AnchorOffsetFollowsTheResolution) {
    TextWorld world("2.2.8");
    AVSource* source = world.source;
    world.update(25);
    const Core::Rect rect = source->getTextProvider()->getTextRect();
    // Taken before the ratio changes, so it must equal the text rectangle exactly.
    const Core::Vec2 full = source->getTextAnchorOffset(false);
    EXPECT_EQ(full.x, rect.x);
    EXPECT_EQ(full.y, rect.y);
    EXPECT_LT(full.y, 0.0f);
    // The ratio is a percentage: 50 halves both offsets when the argument is true.
    world.t.manager->getRenderSettings().setResolutionRatio(50);
    const Core::Vec2 half = source->getTextAnchorOffset(true);
    EXPECT_NEAR(half.x, rect.x * 0.5f, 1e-4f);
    EXPECT_NEAR(half.y, rect.y * 0.5f, 1e-4f);
    clear();
}

// Animated values far past any picture (one character of "HI" moved,
// scaled, turned, spaced or skewed by them) leave a text no texture holds:
// it is drawn as nothing and has no size, never a size wrapped around.
TEST_F(TextSourceTest, TextsSpreadPastAnyTextureHaveNoSize) {
    const char* const properties[] = {
        R"("position":{"value":[[%v,0]]})",   R"("position":{"value":[[0,%v]]})",
        R"("scale":{"value":[[%v,%v]]})",     R"("rotate":{"value":[%v]})",
        R"("text_track":{"amount":{"value":[%v]}})", R"("skew":{"value":[%v]})",
    };
    // 1e10 is past the range of a 32-bit int but an ordinary float; 1e30 is still finite as a
    // float, yet its square is not.
    const char* const values[] = {"1e10", "-1e10", "1e30", "-1e30"};
    for (const char* property : properties) {
        for (const char* value : values) {
            std::string animated = property;
            // The scale entry holds the placeholder twice, so one replacement is not enough. The
            // search ends because no value contains the placeholder itself.
            for (size_t at = animated.find("%v"); at != std::string::npos; at = animated.find("%v")) {
                animated.replace(at, 2, value);
            }
            SCOPED_TRACE(animated);
            // The animator acts on the first character alone.
            const std::string text =
                R"({"fps":25,"duration":50,"text_property":{"default":"HI","size":40},"animator":[{"selector":[)"
                R"({"type":1,"start":{"value":[0]},"end":{"value":[1]},"options":{"unit":2,"mode":{"value":[1]},)"
                R"("amount":{"value":[100]}}}],)" +
                animated + "}]}";
            TextWorld world("2.2.8", text);
            ASSERT_NE(world.source, nullptr);
            world.update(0);
            world.update(1);
            // A size that wrapped around would show as a negative side or one above the limit. The
            // check accepts anything from 0 to the limit.
            for (int side : {world.source->width(false), world.source->height(false)}) {
                EXPECT_GE(side, 0);
                EXPECT_LE(side, Core::kMaxTemplateTextureSize);
            }
            clear();
        }
    }
}

TEST_F(TextSourceTest, OtherKindsHaveNoTextParts) {
    TemplateFolder t(configJson("2.2.8"), {}, false);
    const std::string key = t.manager->createSolidSource(Core::Color(1.0f, 0.0f, 0.0f, 1.0f), 8, 8, "solid", "");
    AVSource* solid = t.manager->source(key);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->getTextProvider(), nullptr);
    EXPECT_EQ(solid->getUserTextData(), nullptr);
    // Without a text provider the offset is plain zero, even when the scaled one is asked for.
    const Core::Vec2 offset = solid->getTextAnchorOffset(true);
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.0f);
}

} // namespace
} // namespace Test
} // namespace Orvane
