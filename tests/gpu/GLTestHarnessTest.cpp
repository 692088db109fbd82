// The shared GL test harness itself: read-back orientation, test textures and
// the recording GL table, which later tests rely on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::GLCall;
using Orvane::Test::GLTestFixture;
using Orvane::Test::Image;
using Orvane::Test::RecordingGLSuite;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedGLRecording;
using Orvane::Test::TestTexture;

namespace {

// Draws `texture` over the whole destination the way the engine's passes
// sample: v mapped through the "flip" uniform.
const char* kHarnessVertex =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "varying vec2 coords;\n"
    "void main() { coords = inCoords; gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* kHarnessFragment =
    "uniform sampler2D tex;\n"
    "uniform float flip;\n"
    "varying vec2 coords;\n"
    "void main() { gl_FragColor = texture2D(tex, vec2(coords.x, coords.y * sign(flip) + step(flip, 0.0))); }\n";

class GLTestHarnessTest : public GLTestFixture {
protected:
    GLTestHarnessTest() : GLTestFixture(4, 4) {}

    void drawTexture(const TestTexture& texture, const float* positions) {
        static const float kCoords[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};
        GLShader shader(kHarnessVertex, kHarnessFragment);
        shader.addAttributeBinding("position", 0);
        shader.addAttributeBinding("inCoords", 1);
        shader.useProgram();
        shader.setUniformTexture("tex", GL_TEXTURE_2D, static_cast<int>(texture.id()), 0);
        shader.setUniform1f("flip", texture.glTexture().flipped ? -1.f : 1.f);
        shader.setAttribute2fv("position", positions, 0);
        shader.setAttribute2fv("inCoords", kCoords, 0);
        Driver::GL()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        shader.disableVertexAttributeArray("position");
        shader.disableVertexAttributeArray("inCoords");
        shader.unuseProgram();
    }
};

const float kFullScreen[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};

TEST_F(GLTestHarnessTest, CompositionTopIsClipTopAndTheLastReadBackRow) {
    // The composition projection maps its top edge to clip y = +1: a quad over
    // the upper half of clip space is the top half of the composition.
    const float upperHalf[] = {-1.f, 0.f, 1.f, 0.f, -1.f, 1.f, 1.f, 1.f};
    TestTexture red(1, 1, Rgba8(255, 0, 0, 255));
    drawTexture(red, upperHalf);
    EXPECT_EQ(readBackRow(0), 3);
    EXPECT_EQ(pixelAt(0, 0), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(3, 1), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(0, 2), Rgba8(0, 0, 0, 0));
    EXPECT_EQ(pixelAt(3, 3), Rgba8(0, 0, 0, 0));
    const Image image = readBack();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(image.at(x, y), pixelAt(x, y)) << x << "," << y;
        }
    }
    // GL order: the first row read back is the bottom.
    EXPECT_EQ(image.glRows().front(), Rgba8(0, 0, 0, 0));
    EXPECT_EQ(image.glRows().back(), Rgba8(255, 0, 0, 255));
}

TEST_F(GLTestHarnessTest, TestTexturesKeepTheirTopRowOnTopEitherWayUp) {
    // A 4x4 image whose red grows with the row and green with the column.
    std::vector<Rgba8> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            pixels.emplace_back(10 + 60 * y, x * 20, 0, 255);
        }
    }
    for (bool flipped : {false, true}) {
        clear();
        TestTexture texture(4, 4, pixels, flipped);
        EXPECT_EQ(texture.glTexture().flipped, flipped);
        drawTexture(texture, kFullScreen);
        const Image image = readBack();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(image.at(x, y), pixels[y * 4 + x]) << "flipped " << flipped << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(GLTestHarnessTest, RecorderWithoutTargetMakesNoGLCalls) {
    OpenGLSuite* real = Driver::GL();
    destination()->bindDestination();
    {
        ScopedGLRecording recording(nullptr);
        EXPECT_EQ(Driver::GL(), &recording.suite());
        Driver::GL()->glClearColor(1.f, 1.f, 1.f, 1.f);
        Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
        GLuint names[2] = {77, 78};
        Driver::GL()->glGenTextures(2, names);
        EXPECT_EQ(names[0], 77u); // untouched
        EXPECT_EQ(Driver::GL()->glCreateProgram(), 0u);
        EXPECT_EQ(Driver::GL()->glGetString(GL_VERSION), nullptr);
        const std::vector<std::string> expected = {"glClearColor", "glClear", "glGenTextures", "glCreateProgram",
                                                   "glGetString"};
        EXPECT_EQ(recording->names(), expected);
        EXPECT_EQ(recording->callsTo("glClearColor")[0].f(3), 1.0);
        EXPECT_EQ(recording->callsTo("glClear")[0].i(0), GL_COLOR_BUFFER_BIT);
    }
    EXPECT_EQ(Driver::GL(), real);
    EXPECT_EQ(pixelAt(1, 1), Rgba8(0, 0, 0, 0)); // the clear never reached GL
}

TEST_F(GLTestHarnessTest, NestedRecordersBothSeeEveryCall) {
    ScopedGLRecording outer;
    GLuint texture = 0;
    {
        ScopedGLRecording inner;
        Driver::GL()->glGenTextures(1, &texture);
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(inner->count("glGenTextures"), 1u);
        // glGen* names are recorded after the call made them.
        EXPECT_EQ(inner->callsTo("glGenTextures")[0].values, std::vector<int64_t>{texture});
    }
    EXPECT_EQ(outer->count("glGenTextures"), 1u);
    Driver::GL()->glDeleteTextures(1, &texture);
    EXPECT_EQ(outer->callsTo("glDeleteTextures")[0].values, std::vector<int64_t>{texture});
    EXPECT_EQ(outer->count("glGenTextures"), 1u);
    EXPECT_EQ(RecordingGLSuite::active(), &outer.suite());
}

} // namespace
