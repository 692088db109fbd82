// Shader programs: lazy build, preludes, attribute bindings, location caches,
// setters and error logs, checked through the recording GL table and by
// drawing for real.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec4.h"
#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "gpu/GLProgramCache.h"
#include "gpu/GLShader.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::GLCall;
using Orvane::Test::GLTestFixture;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedGLRecording;

namespace {

// Passes position straight through as clip space, so quad corners at -1 and 1 reach the edges of
// the surface. The one varying, coords, is what a fragment text must match to link with it.
const char* kVertex =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "varying vec2 coords;\n"
    "void main() { coords = inCoords; gl_Position = vec4(position, 0.0, 1.0); }\n";

// Every uniform feeds gl_FragColor, which keeps all four active. GL may drop a uniform that does
// not affect the output and answer -1 for it, and then the setter tests would see no glUniform
// call.
const char* kFragment =
    "uniform vec4 color;\n"
    "uniform float scale;\n"
    "uniform mat3 affine;\n"
    "uniform mat4 matrix;\n"
    "varying vec2 coords;\n"
    "void main() {\n"
    "    vec3 t = affine * vec3(coords, 1.0);\n"
    "    vec4 m = matrix * vec4(coords, 0.0, 1.0);\n"
    "    gl_FragColor = color * scale + vec4(t.xy, m.xy) * 0.001;\n"
    "}\n";

// A full-screen triangle strip with texture coordinates.
const float kQuad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};

class GLShaderTest : public GLTestFixture {
protected:
    // The surface is 8 by 8 pixels, so valid coordinates for pixelAt run from 0 to 7. The drawing
    // tests rely on this when they read (0, 0), (7, 7) and (3, 3).
    GLShaderTest() : GLTestFixture(8, 8) {}
};

// The recording is installed before the shader exists, so a GL call from the constructor would be
// counted too. With program() still 0, setters and disables must return without a call and lookups
// must answer -1, even for names such as "v" and "tex" that neither text declares.
TEST_F(GLShaderTest, NothingTouchesGLBeforeTheFirstUse) {
    ScopedGLRecording recording;
    GLShader shader(kVertex, kFragment);
    shader.addAttributeBinding("position", 0);
    shader.setUniform1f("scale", 1.f);
    shader.setUniform4f("color", Color(1.f, 0.f, 0.f, 1.f));
    shader.setUniform4f("color", Vec4(1.f, 0.f, 0.f, 1.f));
    shader.setUniform2f("v", Vec2(1.f, 2.f));
    shader.setUniform1i("i", 3);
    const float values[4] = {0, 1, 2, 3};
    shader.setUniform4fv("color", values, 1);
    Affine identity;
    shader.setUniformMatrix3f("affine", &identity, 1);
    shader.setUniformMatrix4f("matrix", Mat4(), 1);
    shader.setUniformTexture("tex", GL_TEXTURE_2D, 1, 2);
    shader.setAttribute2fv("position", kQuad, 0);
    shader.setAttribute2fv(0, kQuad, 0);
    shader.disableVertexAttributeArray("position");
    shader.disableVertexAttributeArray(0);
    EXPECT_EQ(shader.getUniformLocation("color"), -1);
    EXPECT_EQ(shader.getAttributeLocation("position"), -1);
    EXPECT_EQ(shader.program(), 0u);
    // front() on an empty list is not reached: gtest evaluates the streamed message only when the
    // check fails, and then at least one call was recorded.
    EXPECT_EQ(recording->total(), 0u) << recording->names().front();
}

TEST_F(GLShaderTest, BuildsOnceWithPreludesAndBindingsInNameOrder) {
    ScopedGLRecording recording;
    GLShader shader(kVertex, kFragment);
    shader.addAttributeBinding("position", 0);
    shader.addAttributeBinding("inCoords", 1);
    shader.addAttributeBinding("position", 5); // the first binding stays

    shader.useProgram();
    ASSERT_NE(shader.program(), 0u);
    // Later uses find the program already built, so they only bind it: three uses give three
    // glUseProgram calls but a single create and a single link.
    shader.useProgram();
    shader.useProgram();
    EXPECT_EQ(recording->count("glLinkProgram"), 1u);
    EXPECT_EQ(recording->count("glCreateProgram"), 1u);
    EXPECT_EQ(recording->count("glUseProgram"), 3u);

    // The recorded order is vertex first, then fragment, so index 0 and index 1 below depend on
    // the vertex shader being compiled first.
    const std::vector<GLCall> sources = recording->callsTo("glShaderSource");
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].text,
              std::string("#ifndef GL_ES\n#define highp \n#define mediump \n#define lowp \n#endif\n") + kVertex);
    // The fragment prelude has an extra branch because GLSL ES gives fragment shaders no default
    // float precision. Without that statement, a text that declares floats with no qualifier would
    // not compile there.
    EXPECT_EQ(sources[1].text, std::string("#ifndef GL_ES\n#define highp \n#define mediump \n#define lowp \n"
                                           "#else\nprecision highp float;\n #endif\n") +
                                   kFragment);
    EXPECT_EQ(sources[0].i(1), 1); // one string
    // A null length array tells glShaderSource to read the string up to its terminating zero, so
    // prelude and text must arrive joined as one terminated string.
    EXPECT_EQ(sources[0].p(3), nullptr);

    // Bindings go in ascending name order ("inCoords" < "position"), before the link.
    const std::vector<std::string> names = recording->names();
    const std::vector<GLCall> bindings = recording->callsTo("glBindAttribLocation");
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].str(2), "inCoords");
    EXPECT_EQ(bindings[0].i(1), 1);
    EXPECT_EQ(bindings[1].str(2), "position");
    EXPECT_EQ(bindings[1].i(1), 0);
    // Both searches run from the end, so a larger distance means an earlier call. If the last bind
    // is at index 8 and the link at index 9 of 12 calls, the distances are 3 and 2. The order
    // matters because GL applies attribute bindings only at the next link.
    const auto lastBind = std::find(names.rbegin(), names.rend(), "glBindAttribLocation");
    const auto link = std::find(names.rbegin(), names.rend(), "glLinkProgram");
    EXPECT_GT(lastBind - names.rbegin(), link - names.rbegin());

    // Both shaders are detached and deleted after a good link.
    EXPECT_EQ(recording->count("glDetachShader"), 2u);
    EXPECT_EQ(recording->count("glDeleteShader"), 2u);

    // Bound names are answered without asking GL, and the real locations agree.
    recording->clear();
    EXPECT_EQ(shader.getAttributeLocation("position"), 0);
    EXPECT_EQ(shader.getAttributeLocation("inCoords"), 1);
    EXPECT_EQ(recording->total(), 0u);
    // previous() is the table that was in place before the recording, so these queries ask GL
    // itself and do not add to the recorded calls.
    EXPECT_EQ(recording.previous()->glGetAttribLocation(shader.program(), "position"), 0);
    EXPECT_EQ(recording.previous()->glGetAttribLocation(shader.program(), "inCoords"), 1);
}

TEST_F(GLShaderTest, LocationsAreAskedOncePerNameAndUnknownNamesEveryTime) {
    GLShader shader(kVertex, kFragment);
    shader.useProgram();
    ASSERT_NE(shader.program(), 0u);
    // Recording starts after the build, so the counts below hold only what the setters cause.
    ScopedGLRecording recording;
    shader.setUniform1f("scale", 0.5f);
    shader.setUniform1f("scale", 0.25f);
    shader.setUniform1f("missing", 1.f);
    shader.setUniform1f("missing", 1.f);
    // "scale" is looked up once and then answered from the cache, while "missing" is looked up on
    // both calls: 1 + 2 = 3. The two sets of "missing" send no value, which leaves two glUniform1f
    // calls.
    EXPECT_EQ(recording->count("glGetUniformLocation"), 3u);
    EXPECT_EQ(recording->count("glUniform1f"), 2u);
    const std::vector<GLCall> sets = recording->callsTo("glUniform1f");
    // 0.25 has an exact binary form, so the recorded value can be compared for equality without a
    // tolerance.
    EXPECT_EQ(sets[1].f(1), 0.25);
    EXPECT_EQ(sets[1].i(0), shader.getUniformLocation("scale"));
}

TEST_F(GLShaderTest, MatrixAndAttributeSetters) {
    GLShader shader(kVertex, kFragment);
    shader.useProgram();
    ASSERT_NE(shader.program(), 0u);
    ScopedGLRecording recording;

    // Affine (a, b, tx, c, d, ty) goes up column by column: (a, c, 0), (b, d, 0), (tx, ty, 1).
    std::vector<float> sent;
    // This is a copy of the real table with one entry replaced, so other calls still reach GL
    // while the matrix upload is caught. It is needed because the recorded call holds the pointer,
    // not the floats behind it.
    OpenGLSuite capture(*recording.previous());
    // A GL table entry is a plain function pointer, so the lambda cannot capture anything. The
    // static pointer is how it reaches the local vector, and it is set again on each run of the
    // test.
    static std::vector<float>* sSent = nullptr;
    sSent = &sent;
    capture.glUniformMatrix3fv = [](GLint, GLsizei count, GLboolean, const GLfloat* v) {
        // Each mat3 is 9 floats, so a count of 2 copies 18 while the caller's buffer is still
        // alive.
        sSent->assign(v, v + 9 * count);
    };
    recording->setTarget(&capture);
    Affine affines[2] = {Affine(true), Affine(2.f, 3.f, 4.f, 5.f, 6.f, 7.f)};
    // Affine(va, vc, vb, vd, vtx, vty): a=2, c=3, b=4, d=5, tx=6, ty=7.
    shader.setUniformMatrix3f("affine", affines, 2);
    // The first nine values are the identity. The second matrix has a=2, b=4, tx=6, c=3, d=5,
    // ty=7, giving the columns (2, 3, 0), (4, 5, 0) and (6, 7, 1). Both matrices travel in one
    // call.
    const std::vector<float> expected = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 0, 4, 5, 0, 6, 7, 1};
    EXPECT_EQ(sent, expected);
    const GLCall call = recording->callsTo("glUniformMatrix3fv").at(0);
    EXPECT_EQ(call.i(1), 2);
    EXPECT_EQ(call.i(2), GL_FALSE);
    // From here on calls go to the real table again. The recording was declared before capture and
    // so outlives it, which means it must not keep pointing at it.
    recording->setTarget(recording.previous());

    Mat4 m;
    m.m[12] = 9.f;
    shader.setUniformMatrix4f("matrix", m, 1);
    const GLCall call4 = recording->callsTo("glUniformMatrix4fv").at(0);
    EXPECT_EQ(call4.i(1), 1);
    EXPECT_EQ(call4.i(2), GL_FALSE);
    // Equal addresses show that the matrix's own storage is handed to GL, with no transposed or
    // temporary copy in between.
    EXPECT_EQ(call4.p(3), static_cast<const void*>(m.m));

    // Location -1 does nothing; a real location enables then points.
    recording->clear();
    const float data[4] = {0, 0, 0, 0};
    shader.setAttribute2fv(-1, data, 0);
    shader.setAttribute3fv(-1, data, 0);
    shader.setAttribute2fv("nothing", data, 0);
    // The two calls with location -1 stop before GL. The call by name costs one lookup, gets -1
    // and then stops the same way, without enabling an array.
    EXPECT_EQ(recording->total(), 1u); // only the lookup of "nothing"
    const int position = shader.getAttributeLocation("position");
    ASSERT_GE(position, 0);
    recording->clear();
    // The stride of 12 is three floats of four bytes. No draw follows, so GL does not read through
    // the pointer, and only the arguments are checked.
    shader.setAttribute3fv("position", data, 12);
    const std::vector<std::string> expectedNames = {"glEnableVertexAttribArray", "glVertexAttribPointer"};
    EXPECT_EQ(recording->names(), expectedNames);
    const GLCall pointer = recording->callsTo("glVertexAttribPointer").at(0);
    EXPECT_EQ(pointer.i(0), position);
    EXPECT_EQ(pointer.i(1), 3);
    EXPECT_EQ(pointer.i(2), GL_FLOAT);
    EXPECT_EQ(pointer.i(3), GL_FALSE);
    EXPECT_EQ(pointer.i(4), 12);
    EXPECT_EQ(pointer.p(5), static_cast<const void*>(data));

    // The texture is bound even for a sampler the program does not have.
    recording->clear();
    // The last two arguments are the texture, 0, and the unit, 3, which is why the active unit is
    // GL_TEXTURE0 + 3. With no location for the sampler, the closing glUniform1i is left out.
    shader.setUniformTexture("noSampler", GL_TEXTURE_2D, 0, 3);
    ASSERT_EQ(recording->count("glActiveTexture"), 1u);
    EXPECT_EQ(recording->callsTo("glActiveTexture")[0].i(0), GL_TEXTURE0 + 3);
    EXPECT_EQ(recording->count("glBindTexture"), 1u);
    EXPECT_EQ(recording->count("glUniform1i"), 0u);
    shader.unuseProgram();
}

// A failed build leaves program() at 0, the same state as before the first use, so the next
// useProgram compiles again and logs again. Setters do not start a build themselves.
TEST_F(GLShaderTest, BrokenVertexSourceLogsAndRetriesOnNextUse) {
    ScopedGLRecording recording;
    GLShader shader("void main() { gl_Position = undefinedThing; }\n", kFragment);
    testing::internal::CaptureStderr();
    shader.useProgram();
    std::cout.flush();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Shader vert error:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("WARNING"), std::string::npos) << out;
    EXPECT_EQ(shader.program(), 0u);
    // No fragment compile and no program after a vertex failure.
    EXPECT_EQ(recording->count("glCompileShader"), 1u);
    EXPECT_EQ(recording->count("glCreateProgram"), 0u);
    // Starting from -1 makes sure that the 0 checked below was written by GL and is not a leftover
    // initial value.
    GLint current = -1;
    Driver::GL()->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // Setters stay silent; the next use builds again.
    recording->clear();
    shader.setUniform1f("scale", 1.f);
    EXPECT_EQ(recording->total(), 0u);
    testing::internal::CaptureStderr();
    shader.useProgram();
    std::cout.flush();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Shader vert error:"), std::string::npos);
    EXPECT_EQ(recording->count("glCompileShader"), 1u);
}

TEST_F(GLShaderTest, BrokenFragmentAndLinkFailuresAreLogged) {
    GLShader badFragment(kVertex, "void main() { gl_FragColor = nope; }\n");
    testing::internal::CaptureStderr();
    badFragment.useProgram();
    std::cout.flush();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Shader frag error:\n"), std::string::npos) << out;
    EXPECT_EQ(badFragment.program(), 0u);

    // Compiles, but the varying the fragment reads is never written.
    GLShader badLink(kVertex, "varying vec3 neverWritten;\nvoid main() { gl_FragColor = vec4(neverWritten, 1.0); }\n");
    testing::internal::CaptureStderr();
    badLink.useProgram();
    std::cout.flush();
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Program error:\n"), std::string::npos) << out;
    EXPECT_EQ(badLink.program(), 0u);
}

TEST_F(GLShaderTest, DrawsWithItsUniformsAndFragmentPrecisionMayBeOverridden) {
    // The text states its own precision after the one in the prelude. In GLSL ES a later precision
    // statement in the same scope takes over, so the two can stand together.
    const char* fragment =
        "precision mediump float;\n"
        "uniform vec4 color;\n"
        "uniform float scale;\n"
        "void main() { gl_FragColor = color * scale; }\n";
    GLShader shader(kVertex, fragment);
    shader.addAttributeBinding("position", 0);
    shader.addAttributeBinding("inCoords", 1);
    shader.useProgram();
    ASSERT_NE(shader.program(), 0u);
    shader.setUniform4f("color", Color(1.f, 0.5f, 0.25f, 1.f));
    shader.setUniform1f("scale", 0.8f);
    shader.setAttribute2fv("position", kQuad, 0);
    shader.setAttribute2fv("inCoords", kQuad, 0);
    Driver::GL()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    shader.disableVertexAttributeArray("position");
    shader.disableVertexAttributeArray("inCoords");
    expectNoGLError("draw");
    // 0.8, 0.4, 0.2, 0.8 in straight alpha.
    const Rgba8 expected = Rgba8::fromFloats(0.8f, 0.4f, 0.2f, 0.8f);
    EXPECT_TRUE(pixelAt(0, 0).near(expected, 1)) << pixelAt(0, 0);
    EXPECT_TRUE(pixelAt(7, 7).near(expected, 1)) << pixelAt(7, 7);
}

TEST_F(GLShaderTest, DestroyingTheCurrentProgramLeavesProgramZero) {
    OpenGLSuite* gl = Driver::GL();
    GLint current = -1;
    {
        GLShader shader(kVertex, kFragment);
        shader.useProgram();
        ASSERT_NE(shader.program(), 0u);
        gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), shader.program());
    }
    // GL only marks a program for deletion while it is current, and would go on reporting it.
    // Reading 0 therefore needs the program to be unbound as the shader is destroyed.
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);

    // A program that is not current is deleted without touching the current
    // one (another text: shaders of the same text would share one program).
    GLShader keep(kVertex, kFragment);
    keep.useProgram();
    auto other = std::make_unique<GLShader>(kVertex, std::string(kFragment) + "\n");
    // buildShader makes the program without leaving it current, so keep stays the current one for
    // the check below.
    other->buildShader();
    ASSERT_NE(other->program(), 0u);
    {
        ScopedGLRecording recording;
        other.reset();
        EXPECT_EQ(recording->count("glUseProgram"), 0u);
        EXPECT_EQ(recording->count("glDeleteProgram"), 1u);
    }
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), keep.program());
    keep.unuseProgram();
}

// Shaders of one text and bindings share one program per context; it lives
// until its last user goes.
TEST_F(GLShaderTest, SameTextsShareOneProgramUntilTheLastUserGoes) {
    GLProgramCache& cache = GLProgramCache::shared();
    // The count is taken as a baseline and compared by difference, so programs already in the
    // cache do not disturb the test.
    const size_t before = cache.programCount();
    ScopedGLRecording recording;
    auto first = std::make_unique<GLShader>(kVertex, kFragment);
    GLShader second(kVertex, kFragment);
    GLShader otherBinding(kVertex, kFragment);
    otherBinding.addAttributeBinding("position", 0);
    first->useProgram();
    second.useProgram();
    otherBinding.useProgram();
    ASSERT_NE(first->program(), 0u);
    EXPECT_EQ(second.program(), first->program());
    EXPECT_NE(otherBinding.program(), first->program());
    // Three shaders cause two links: first builds, second finds the same texts and bindings and
    // reuses that program, and otherBinding differs by its one binding and needs its own.
    EXPECT_EQ(recording->count("glLinkProgram"), 2u);
    EXPECT_EQ(cache.programCount(), before + 2);

    recording->clear();
    first.reset();
    // second still uses the program, so dropping first must not delete it. The use that follows
    // works without a new link.
    EXPECT_EQ(recording->count("glDeleteProgram"), 0u);
    second.useProgram();
    EXPECT_EQ(recording->count("glLinkProgram"), 0u);
    EXPECT_EQ(cache.programCount(), before + 2);
    second.unuseProgram();
}

// Each shader draws with its own uniform values, and a uniform it never set
// reads zero, as in a program of its own, whoever used the program between.
TEST_F(GLShaderTest, SharersKeepTheirOwnUniformValues) {
    const char* fragment = "uniform vec4 color;\n"
                           "uniform float scale;\n"
                           "uniform vec2 pair[2];\n"
                           "void main() { gl_FragColor = color * scale + vec4(pair[0], pair[1]); }\n";
    GLShader red(kVertex, fragment);
    GLShader green(kVertex, fragment);
    GLShader blueOnly(kVertex, fragment);
    auto draw = [&](GLShader& shader) {
        shader.useProgram();
        shader.setAttribute2fv("position", kQuad, 0);
        shader.setAttribute2fv("inCoords", kQuad, 0);
        Driver::GL()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        shader.disableVertexAttributeArray("position");
        shader.disableVertexAttributeArray("inCoords");
        return pixelAt(3, 3);
    };
    for (GLShader* shader : {&red, &green, &blueOnly}) {
        shader->useProgram();
    }
    ASSERT_NE(red.program(), 0u);
    // The test means something only if the program really is shared. With separate programs the
    // colours below would come out right without any values being restored.
    ASSERT_EQ(green.program(), red.program());
    red.useProgram();
    red.setUniform4f("color", Color(1.f, 0.f, 0.f, 1.f));
    red.setUniform1f("scale", 1.f);
    green.useProgram();
    green.setUniform4f("color", Color(0.f, 1.f, 0.f, 1.f));
    green.setUniform1f("scale", 0.5f);
    const float pair[4] = {0.f, 0.f, 0.f, 0.25f};
    green.setUniform2fv("pair", pair, 2);
    const float first[2] = {0.f, 0.5f};
    // A count of 1 replaces only pair[0], so green ends with pair[0] = (0, 0.5) and pair[1] = (0,
    // 0.25). Stored values must therefore be merged by element and not replaced as a whole array.
    green.setUniform2fv("pair", first, 1); // the second element stays
    blueOnly.useProgram();
    blueOnly.setUniform4f("color", Color(0.f, 0.f, 1.f, 1.f));

    struct Case {
        GLShader* shader;
        Rgba8 expected;
    };
    // Green is (0, 1, 0, 1) * 0.5 + (0, 0.5, 0, 0.25) = (0, 1, 0, 0.75). blueOnly runs straight
    // after green, so a scale or pair left behind would show. Its scale of 0 cancels its blue.
    // Green and red then return to prove their values survived.
    const Case cases[] = {
        {&red, Rgba8(255, 0, 0, 255)},
        {&green, Rgba8::fromFloats(0.f, 1.f, 0.f, 0.75f)},
        {&blueOnly, Rgba8(0, 0, 0, 0)}, // its scale and pair were never set
        {&green, Rgba8::fromFloats(0.f, 1.f, 0.f, 0.75f)},
        {&red, Rgba8(255, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        // Clearing first keeps a pixel from an earlier case from passing for the result of this
        // one.
        clear();
        const Rgba8 got = draw(*c.shader);
        EXPECT_TRUE(got.near(c.expected, 1)) << got << " vs " << c.expected;
    }
    // No values to put back while one shader keeps the program.
    ScopedGLRecording recording;
    red.useProgram();
    red.useProgram();
    // red was the last to draw, so it already holds the program. Two uses cost one glUseProgram
    // each, which leaves no room for a uniform call.
    EXPECT_EQ(recording->total(), 2u);
    red.unuseProgram();
}

// A program belongs to the context that built it: another context builds
// its own, and a program released while another context is current is
// deleted on its own context later.
TEST_F(GLShaderTest, ProgramsStayOnTheirContext) {
    GLProgramCache& cache = GLProgramCache::shared();
    void* home = Orvane::Core::GLContextGetCurrentContext();
    const size_t homeBefore = cache.programCount(home);
    auto shader = std::make_unique<GLShader>(kVertex, kFragment);
    shader->useProgram();
    ASSERT_NE(shader->program(), 0u);
    shader->unuseProgram();

    void* away = Orvane::Core::GLContextGet(0, 0, nullptr);
    ASSERT_NE(away, nullptr);
    Orvane::Core::GLContextMakeCurrent(away);
    {
        ScopedGLRecording recording;
        GLShader there(kVertex, kFragment);
        there.useProgram();
        EXPECT_NE(there.program(), 0u);
        // The same texts already have a program on home, yet this links again, so the context is
        // part of what the cache matches on.
        EXPECT_EQ(recording->count("glLinkProgram"), 1u);
        EXPECT_EQ(cache.programCount(away), 1u);
        there.unuseProgram();
        recording->clear();
        shader.reset(); // built on `home`
        // Program numbers belong to a context, so deleting home's number here could hit a program
        // of away instead. The deletion has to wait.
        EXPECT_EQ(recording->count("glDeleteProgram"), 0u);
    }
    EXPECT_EQ(cache.programCount(away), 0u);
    // The cache stops counting the program as soon as its last user goes, although the GL deletion
    // is still pending.
    EXPECT_EQ(cache.programCount(home), homeBefore);
    Orvane::Core::GLContextDoneUse(away);

    Orvane::Core::GLContextMakeCurrent(home);
    ScopedGLRecording recording;
    GLShader next(kVertex, kFragment);
    next.useProgram();
    // next is still alive, so this one deletion is not its own: it is the program left waiting by
    // shader, deleted once home is current and in use again.
    EXPECT_EQ(recording->count("glDeleteProgram"), 1u);
    next.unuseProgram();
}

TEST_F(GLShaderTest, PrintLogsTheTextsWithoutPreludes) {
    // Neither text is valid GLSL, which does not matter because print() writes the stored texts
    // without compiling them.
    GLShader shader("VERT-TEXT", "FRAG-TEXT");
    testing::internal::CaptureStderr();
    shader.print();
    std::cout.flush();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("********** begin glsl shader **********"), std::string::npos);
    EXPECT_NE(out.find("**********Vertex Shader:------->\nVERT-TEXT"), std::string::npos) << out;
    EXPECT_NE(out.find("**********Fragment Shader:----->\nFRAG-TEXT"), std::string::npos) << out;
    EXPECT_NE(out.find("********** end glsl shader **********"), std::string::npos);
    // GL_ES occurs in the preludes but not in these two texts, so its absence shows that the
    // preludes are not part of what is printed.
    EXPECT_EQ(out.find("GL_ES"), std::string::npos);
}

} // namespace
