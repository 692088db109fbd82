/*
 * Checks the path from a brush to a GL program: the brush kind and the anti-aliasing choice give a
 * set of feature bits, the bits select the shader text, and the text is compiled and linked. The
 * first tests compare numbers and strings only. The last one runs in a GL fixture and builds a
 * program for each kind, with and without anti-aliasing, plus the stencil program.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/gl/GLTestFixture.h"
#include "gpu/Driver.h"
#include "shape/Brush.h"
#include "shape/BrushShader.h"

using namespace Orvane::Core;

namespace {

// The caller owns the result. The case numbers are also the positions in the table of expected
// bits, so the two must stay in the same order. Kind 7 reaches the default case, where an empty
// texture is enough because the tests only read feature bits from the brush.
Brush* brushOfKind(int kind) {
    const Color a(1, 0, 0, 1);
    const Color b(0, 0, 1, 1);
    switch (kind) {
    case 0:
        return Brush::solidColor(a);
    case 1:
        return Brush::linearGradient(0, 0, 1, 0, a, b);
    case 2:
        return Brush::radialGradient(0, 0, 1, a, b);
    case 3:
        return Brush::sweepGradient(0, 0, a, b);
    case 4:
        return Brush::complexLinearGradient(0, 0, 1, 0);
    case 5:
        return Brush::complexRadialGradient(0, 0, 0.5f, 0, 1);
    case 6:
        return Brush::complexSweepGradient(0, 0);
    default:
        return Brush::imagePattern(GLTexture(), Vec2(1, 1), Rect(), 0, 1);
    }
}

TEST(BrushShaderTest, FeatureBitsByKind) {
    // Bit 0 is clear in all of these values because it stands for anti-aliasing, which the second
    // check adds: 0x604 becomes 0x605.
    const int expected[8] = {0x300, 0x602, 0x604, 0x608, 0xA20, 0xA40, 0xA80, 0x1000};
    for (int kind = 0; kind < 8; ++kind) {
        std::unique_ptr<Brush> brush(brushOfKind(kind));
        EXPECT_EQ(BrushShader::getBrushShaderFeatures(brush.get(), false), expected[kind]) << kind;
        EXPECT_EQ(BrushShader::getBrushShaderFeatures(brush.get(), true), expected[kind] | 1) << kind;
    }
    std::unique_ptr<Brush> radial(brushOfKind(2));
    EXPECT_EQ(BrushShader::getBrushShaderFeatures(radial.get(), true), 0x605);
}

TEST(BrushShaderTest, TextsFollowTheFeatures) {
    const std::string stencil = BrushShader::formFragmentString(BrushShader::kStencil);
    EXPECT_EQ(stencil.find("ufrag"), std::string::npos);
    EXPECT_NE(stencil.find("gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0)"), std::string::npos);

    const std::string radial = BrushShader::formFragmentString(0x605);
    EXPECT_NE(radial.find("uniform vec3 ufrag[3];"), std::string::npos);
    EXPECT_NE(radial.find("uniform vec4 ucolors[21];"), std::string::npos);
    // The mask comes from bit 0, set in 0x605 but not in 0xA20 below. Stop positions work the
    // other way round: the two-colour gradient does without them.
    EXPECT_NE(radial.find("stroke_mask"), std::string::npos);
    EXPECT_EQ(radial.find("ucolorStops"), std::string::npos);

    const std::string stops = BrushShader::formFragmentString(0xA20);
    EXPECT_NE(stops.find("uniform float ucolorStops[21];"), std::string::npos);
    EXPECT_NE(stops.find("uniform mat4 paintMat;"), std::string::npos);
    EXPECT_EQ(stops.find("stroke_mask"), std::string::npos);

    const std::string image = BrushShader::formFragmentString(0x1000);
    EXPECT_NE(image.find("uniform sampler2D tex;"), std::string::npos);
    EXPECT_EQ(image.find("ucolors"), std::string::npos);

    // This test has no GL fixture, so building a shader object and reading its texts must work
    // without a context.
    BrushShader shader(0x300);
    EXPECT_EQ(shader.features(), 0x300);
    EXPECT_EQ(shader.vertexSource(), BrushShader::formVertexString(0x300));
    EXPECT_EQ(shader.fragmentSource(), shader.fragmentString());
}

class BrushShaderGLTest : public Orvane::Test::GLTestFixture {};

TEST_F(BrushShaderGLTest, EveryProgramLinks) {
    for (int kind = 0; kind < 8; ++kind) {
        for (bool antiAlias : {false, true}) {
            std::unique_ptr<Brush> brush(brushOfKind(kind));
            // create returns a pointer the caller owns. The program is unbound at the end of the
            // loop body, before the shader object is destroyed.
            std::unique_ptr<BrushShader> shader(
                BrushShader::create(BrushShader::getBrushShaderFeatures(brush.get(), antiAlias)));
            shader->useProgram();
            EXPECT_NE(shader->program(), 0u) << "kind " << kind << " aa " << antiAlias;
            // The vertex inputs sit where the painter points its arrays.
            EXPECT_EQ(Driver::GL()->glGetAttribLocation(shader->program(), "avertex"), 0);
            // Without anti-aliasing the coverage input is unused and inactive.
            EXPECT_EQ(Driver::GL()->glGetAttribLocation(shader->program(), "atcoord"), antiAlias ? 1 : -1);
            shader->unuseProgram();
        }
    }
    std::unique_ptr<BrushShader> stencil(BrushShader::create(BrushShader::kStencil));
    stencil->useProgram();
    EXPECT_NE(stencil->program(), 0u);
    // GL answers -1 for a uniform the program does not have.
    EXPECT_EQ(stencil->getUniformLocation("ufrag"), -1);
    stencil->unuseProgram();
    // GL keeps an error flag until it is read, so one check at the end also covers the calls made
    // in the loop.
    expectNoGLError("link");
}

} // namespace
