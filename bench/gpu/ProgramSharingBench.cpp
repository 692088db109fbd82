// Many instances of one effect kind: N shaders of the same texts, each
// built, given its own uniform values and drawn once into a 64 x 64 target,
// then destroyed. Shaders of one text share one linked program per context,
// so the time grows with N by the draws, not by N program builds.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLShader.h"
#include "support/gl/GLTestContext.h"

namespace {

using namespace Orvane;

// llvmpipe is forced by FullScreenCopyBench.cpp of the same program.

const char* const kVertex =
    "attribute vec2 position;\n"
    "varying vec2 coords;\n"
    "void main() { coords = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";

// A 5 x 5 weighted blur, about the size of a small effect's program.
const char* const kFragment =
    "uniform sampler2D picture;\n"
    "uniform vec2 step;\n"
    "uniform float strength;\n"
    "varying vec2 coords;\n"
    "void main() {\n"
    "    vec4 sum = vec4(0.0);\n"
    "    float z = 0.0;\n"
    "    for (int j = -2; j <= 2; ++j) {\n"
    "        for (int k = -2; k <= 2; ++k) {\n"
    "            float w = exp(-0.5 * float(j * j + k * k) / strength);\n"
    "            sum += w * texture2D(picture, coords + vec2(float(j), float(k)) * step);\n"
    "            z += w;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = sum / z;\n"
    "}\n";

const float kQuad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};

void BM_ShadersOfOneText(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int size = 64;
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::OpenGLSuite* gl = Core::Driver::GL();
    Core::GLFrameBufferManager frameBuffers;
    Core::GLRenderDestination* target = frameBuffers.pushDestination(size, size);
    Test::TestTexture picture(size, size, Test::Rgba8(200, 120, 40, 255));
    for (auto _ : state) {
        std::vector<std::unique_ptr<Core::GLShader>> shaders;
        for (int i = 0; i < count; ++i) {
            shaders.push_back(std::make_unique<Core::GLShader>(kVertex, kFragment));
            Core::GLShader& shader = *shaders.back();
            shader.useProgram();
            shader.setUniformTexture("picture", GL_TEXTURE_2D, static_cast<int>(picture.id()), 0);
            shader.setUniform2f("step", 1.f / size, 1.f / size);
            shader.setUniform1f("strength", 1.f + static_cast<float>(i % 7));
            shader.setAttribute2fv("position", kQuad, 0);
            gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            shader.disableVertexAttributeArray("position");
        }
        gl->glFinish();
    }
    gl->glUseProgram(0);
    frameBuffers.popDestination(false);
    delete target;
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ShadersOfOneText)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
