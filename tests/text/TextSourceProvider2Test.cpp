/*
 * Checks the provider that draws text as indexed quads, first by the numbers it builds on the CPU
 * and then by the pixels it produces. Reading a frame is enough to fill the index list and the
 * vertex records, so the layout tests stop there, while the pixel tests go on to update the
 * texture and read it back. The instanced provider serves as the reference picture for the same
 * template. The last test swaps the GL version string to see which of the two providers the
 * factory picks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "template/RenderSettings.h"
#include "text/TextProviderFactory.h"
#include "text/TextProviderTestSupport.h"
#include "text/TextSourceProvider.h"
#include "text/TextSourceProvider2.h"
#include "text/TextTestFonts.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using PixelImage = Orvane::Test::Image;
using Orvane::Test::parseJson;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedGLRecording;
using Orvane::Test::TestTextHost;
using Orvane::Test::textTemplate;
using Orvane::Test::wholeTextSelector;

namespace {

class TextSourceProvider2Test : public Orvane::Test::GLTestFixture {
protected:
    void SetUp() override {
        GLTestFixture::SetUp();
        RenderSettings::setDefaultFont(Orvane::Test::kDejaVuSans);
        // The host member is constructed with a null manager, so it has to be given the fixture's
        // one before a test makes a provider.
        host.mFrameBuffers = frameBuffers();
    }

    // Providers keep company with the fixture's host, which outlives the locals of a test body.
    // The final argument turns animation on, which the animator templates here depend on.
    template <typename Provider>
    std::unique_ptr<Provider> make(const std::string& json) {
        const auto root = parseJson(json);
        return std::make_unique<Provider>(*root, &host, true);
    }

    // The read must come first: it supplies the frame that the update draws. Both steps are
    // expected to succeed, so this helper suits only templates with visible text. The target takes
    // its size from the text rectangle, whose z and w are width and height, with fractions cut
    // off.
    PixelImage draw(TextSourceProvider& provider) {
        EXPECT_TRUE(provider.readNextFrame(0, 0.0, true));
        GLTexture texture;
        EXPECT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        const Rect rect = provider.getTextRect();
        GLRenderDestination target(static_cast<int>(rect.z), static_cast<int>(rect.w), static_cast<int>(texture.id),
                                   false, -1);
        PixelImage image = readBack(&target);
        clear();
        return image;
    }

    TestTextHost host;
};

TEST_F(TextSourceProvider2Test, GlyphsBecomeIndexedQuadsAtTheirRectangles) {
    auto provider = make<TextSourceProvider2>(textTemplate("ABC", 40));
    ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
    // Glyph g owns vertices 4g to 4g+3 and adds the offsets 0, 1, 2, 2, 0, 3, two triangles
    // sharing the diagonal from corner 0 to corner 2. For the third glyph that gives 8, 9, 10, 10,
    // 8, 11.
    const std::vector<uint32_t> expected = {0, 1, 2, 2, 0, 3, 4, 5, 6, 6, 4, 7, 8, 9, 10, 10, 8, 11};
    EXPECT_EQ(provider->indices(), expected);
    ASSERT_EQ(provider->recordLength(), 4);
    const std::vector<float>& v = provider->vertexData();
    ASSERT_EQ(v.size(), 3u * 4u * 4u);
    for (size_t g = 0; g < 3; ++g) {
        // No stroke: no margin, so the grown rectangle is the animated one.
        const Rect& r = provider->getLayoutData()[g].mAnimatedRect;
        // Corner order has to agree with the indices: a rectangle at (10, -30) sized 20 by 40
        // gives (10, -30), (10, 10), (30, 10), (30, -30). With four floats a record, the x of
        // glyph 1's corner 2 sits at (1 * 4 + 2) * 4 = 24.
        const float corners[4][2] = {{r.x, r.y}, {r.x, r.y + r.w}, {r.x + r.z, r.y + r.w}, {r.x + r.z, r.y}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(v[(g * 4 + k) * 4 + 0], corners[k][0], 1e-3f) << g << "," << k;
            EXPECT_NEAR(v[(g * 4 + k) * 4 + 1], corners[k][1], 1e-3f) << g << "," << k;
        }
    }
}

TEST_F(TextSourceProvider2Test, RecordsCarryOnlyTheAnimatedChannels) {
    const std::string all = R"([{"selector":)" + wholeTextSelector(1.0f) +
                            R"(,"opacity":{"value":[50]},"text_fill":{"color":{"value":["#FF0000"]}},)"
                            R"("text_stroke":{"color":{"value":["#00FF00"]}}}])";
    struct Case {
        const char* what;
        const char* properties;
        std::string animators;
        int length;
    };
    // A bare record is 4 floats; opacity adds 1 and each animated colour 4, so all three give 4 +
    // 1 + 4 + 4 = 13. Without a stroke width the stroke colour is dropped, leaving 9.
    const Case cases[] = {
        {"nothing animated", "", "[]", 4},
        {"opacity, fill and stroke", R"(,"width":2)", all, 13},
        {"stroke animated without a stroke", "", all, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto provider = make<TextSourceProvider2>(textTemplate("AB", 40, c.properties, c.animators));
        ASSERT_TRUE(provider->readNextFrame(0, 0.0, true));
        EXPECT_EQ(provider->recordLength(), c.length);
        EXPECT_EQ(provider->vertexData().size(), 2u * 4u * static_cast<size_t>(c.length));
    }
}

TEST_F(TextSourceProvider2Test, NoAttributeArrayStaysEnabledAfterAPass) {
    const std::string animators = R"([{"selector":)" + wholeTextSelector(1.0f) +
                                  R"(,"text_fill":{"color":{"value":["#FF0000"]}},)"
                                  R"("text_stroke":{"color":{"value":["#00FF00"]}}}])";
    auto provider = make<TextSourceProvider2>(textTemplate("AB", 40, R"(,"width":2)", animators));
    draw(*provider);
    expectNoGLError("pass");
    // Enabled arrays are GL state that outlasts the draw call, so a leftover one would be fetched
    // by later, unrelated draws. Starting from 1 makes a query that writes nothing fail the test.
    for (GLuint index = 0; index < 8; ++index) {
        GLint enabled = 1;
        Driver::GL()->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << index;
    }
}

TEST_F(TextSourceProvider2Test, DrawsWhatTheInstancedProviderDraws) {
    const std::string json = textTemplate("Hello", 40, R"(,"fill":"#FFCC00")",
                                          R"([{"selector":)" + wholeTextSelector(1.0f) +
                                              R"(,"opacity":{"value":[60]},"position":{"value":[[0,-6]]}}])");
    auto instanced = make<TextSourceProvider>(json);
    auto indexed = make<TextSourceProvider2>(json);
    const PixelImage a = draw(*instanced);
    const PixelImage b = draw(*indexed);
    // Equal sizes are asserted first because the loop uses one image's bounds to index both.
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max(worst, a.at(x, y).maxDifference(b.at(x, y)));
        }
    }
    EXPECT_LE(worst, 2);
}

TEST_F(TextSourceProvider2Test, FactoryChoosesByTheGLVersion) {
    struct Case {
        const char* version;
        bool instanced;
    };
    const Case cases[] = {
        {"OpenGL ES 3.0 Mesa", true},
        {"OpenGL ES 3.2 Mesa", true},
        {"4.5 (Core Profile) Mesa", true},
        {"OpenGL ES 2.0 Mesa", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version != nullptr ? c.version : "no version");
        // A lambda converts to a plain function pointer only without captures, so the string is
        // passed through a static, reassigned for each case.
        static const char* version = nullptr;
        version = c.version;
        OpenGLSuite fake(*Driver::GL());
        fake.glGetString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>(version); };
        ScopedGLRecording recording(&fake);
        TextBuilder builder(TextBuilder::LoadPerUse);
        std::unique_ptr<TextSourceProvider> provider(TextProviderFactory::createTextProvider(&builder, &host, true));
        ASSERT_NE(provider, nullptr);
        // A null cast result means the provider is not the indexed one, which must hold exactly
        // when the case expects instancing.
        EXPECT_EQ(dynamic_cast<TextSourceProvider2*>(provider.get()) == nullptr, c.instanced);
        EXPECT_EQ(provider->getTextBuilder(), &builder);
    }
}

} // namespace
