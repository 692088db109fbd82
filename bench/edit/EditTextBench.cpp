// A 1280 x 720 frame of one 200-character text track under a moving text
// animation, beside what a user would otherwise run: the same text, font,
// size and animation drawn by a text provider of its own and laid onto a
// cleared 1280 x 720 target, every frame: goal <= 1.2; and the same with the
// content changed every frame (the provider given the new text, then drawn
// the same way): goal <= 1.2.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZTextTrackImpl.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "gpu/TexturedQuad.h"
#include "gpu/GLTexture.h"
#include "template/RenderSettings.h"
#include "text/TextAnimatorGroup.h"
#include "text/TextBuilder.h"
#include "text/TextSourceProvider.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

// Times animated text drawn by a whole edit against the same text drawn by a bare provider and a
// small compositor. Both sides take their text from content() and their motion from animators():
// the edit reads them through project() and the template on disk, the provider through a builder
// and an animator group. Each side first draws one untimed frame and counts its bright pixels, so
// that a run without text is reported as an error and not as a fast result. main() turns the
// median rates into two time ratios, one for fixed and one for changing content.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
// Two seconds at 30 frames a second, one pass of the template's animation; both timed loops wrap
// here.
constexpr int kFrames = 60;
// Fewer lit pixels than this after the first frame: no text was drawn.
constexpr int kLitPixels = 1000;
// The size is written again as "f_size" in project() and as "size" in the template; the two sides
// are comparable only while all three agree.
constexpr float kFontSize = 24.0f;
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every character moves: a vertical offset that changes every frame.
std::string animators() {
    std::string values;
    for (int f = 0; f <= kFrames; ++f) {
        // The offsets climb from 0 to 11 and start again, so f = 11 gives [0,11] and f = 12 gives
        // [0,0]. The last key, f = 60, is also [0,0], the same as the first, so the loop closes
        // without a jump.
        values += (f > 0 ? ",[0," : "[0,") + std::to_string(f % 12) + "]";
    }
    return R"([{"selector":[{"type":1}],"position":{"value":[)" + values + "]}}]";
}

// The text animation template's own object (what the track's package reads).
std::string animationTemplate() {
    return R"({"fps":30,"duration":60,"description":"wave","text_property":{"size":24},"animator":)" +
           animators() + "}";
}

// 200 characters in five lines that fit the frame.
std::string content(int variant) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // Line breaks fall at i = 39, 79, 119 and 159; the last character stays a letter, which
        // leaves four lines of 39 letters and one of 40. The variant shifts the alphabet: variant
        // 1 starts at 'B'. Frames that follow each other differ even at the wrap, where variant 59
        // starts at 'H' and variant 0 at 'A'.
        text += i % 40 == 39 && i < 199 ? '\n' : static_cast<char>('A' + (i + variant) % 26);
    }
    return text;
}

// Makes text fit for a JSON string as long as it holds only what content() produces, letters and
// line breaks; quotes and backslashes pass through unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

struct Fixture : Bench::PictureFixture {
    Fixture() : PictureFixture(16, 16) {
        // The base class has already made the GL context and the folder when this body runs, so
        // the template can be written straight into it.
        Core::RenderSettings::setDefaultFont(kFont);
        anim = dir.file("wave");
        ::mkdir(anim.c_str(), 0755);
        Test::writeFileText(anim + "/config.json",
                            R"({"type":1,"mod_type":8,"fps":30,"duration":60,"description":"wave","text_anim":)" +
                                animationTemplate() + "}");
    }
    std::string anim;
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// The track at the frame's centre; its text animation plays from 0 for 2 s,
// looping at the template's pace.
std::string project() {
    return R"({"options":{"width":1280,"height":720,"fps":30},"composite":[],"base":{"dur_f":120,"tracks":[)"
           R"({"type":2,"base":{"id":"t","t_sta":0.0,"t_off":0.0,"t_dur":4.0,"mat":[640,360,1,1,0,1]},)"
           R"("text_o":{"t_attr":{"cont":")" +
           escaped(content(0)) + R"(","f_size":24.0,"f_file":")" + kFont +
           R"("},"t_anims":{"t_anims":[{"base":{"type":3,"start":0.0,"dur":2.0,"fo_type":0,)"
           R"("ext_type":1,"speed":1.0},"t_anim":{"pack":{"type":8,"w":0,"h":0,"path":")" +
           fixture().anim + R"(","ext":{}}}}]}}}],"groups":[{"id":"g","tracks":["t"]}]}})";
}

// Pixels of the bound frame buffer whose red is at least 128: the drawn text.
int litPixels() {
    // Four bytes a pixel, 3,686,400 in all. Rows are a multiple of four bytes long, so GL's
    // default pack alignment adds no padding and stepping by 4 lands on each red byte.
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    Core::Driver::GL()->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        lit += pixels[i] >= 128 ? 1 : 0;
    }
    return lit;
}

void trackFrames(benchmark::State& state, bool changeContent) {
    fixture();
    QZEditManagerInternal edit(QZJWOptions(0, 0, 0), project(), false, 0u, -1);
    auto* track = dynamic_cast<QZTextTrackImpl*>(edit.track("t"));
    // A missing track and one of another type both come out of the cast as null. The return
    // matters, because the loop below uses the pointer when the content changes.
    if (track == nullptr || track->numTextAnimations() != 1) {
        state.SkipWithError("the project did not load its text track and animation");
        return;
    }
    int64_t frame = 0;
    edit.setCurrentFrame(frame);
    edit.draw();
    // The read-back needs the edit's frame bound, so it sits between these two calls, and it stays
    // outside the timed loop.
    edit.beginReadContent();
    const int lit = litPixels();
    edit.endReadContent();
    if (lit < kLitPixels) {
        // No return is needed: once an error is set, the timed loop makes no iterations.
        state.SkipWithError("the track drew no text onto the frame");
    }
    for (auto _ : state) {
        frame = (frame + 1) % kFrames;
        if (changeContent) {
            track->setContent(content(static_cast<int>(frame)));
        }
        edit.setCurrentFrame(frame);
        edit.draw();
        Core::Driver::GL()->glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

// Lays a texture, unflipped and premultiplied by nothing, onto the current
// target: a quad of its size centred at (kWidth / 2, kHeight / 2).
class Compositor {
public:
    // The vertex shader scales a quad of -1 to 1 by the texture's share of the target: a
    // 640-pixel-wide texture reaches 640 / 1280 = 0.5 to each side, which is 640 pixels again, so
    // the text is laid down at its own size.
    Compositor()
        : mShader("attribute vec2 position;\n"
                  "attribute vec2 inCoords;\n"
                  "uniform vec2 size;\n"
                  "varying vec2 uv;\n"
                  "void main() {\n"
                  "    uv = inCoords;\n"
                  "    gl_Position = vec4(position * size / vec2(" +
                      std::to_string(kWidth) + ".0, " + std::to_string(kHeight) +
                      ".0), 0.0, 1.0);\n"
                      "}\n",
                  "precision mediump float;\n"
                  "uniform sampler2D image;\n"
                  "varying vec2 uv;\n"
                  "void main() { gl_FragColor = texture2D(image, uv); }\n") {
        Core::bindQuadAttributes(&mShader);
        // Four vertices of x, y, u, v in triangle strip order; v is 1 along y = -1 and 0 along y =
        // 1.
        const float quad[16] = {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f,
                                -1.0f, 1.0f,  0.0f, 0.0f, 1.0f, 1.0f,  1.0f, 0.0f};
        const Core::OpenGLSuite* gl = Core::Driver::GL();
        gl->glGenBuffers(1, &mBuffer);
        gl->glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
        gl->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~Compositor() { Core::Driver::GL()->glDeleteBuffers(1, &mBuffer); }

    void draw(const Core::GLTexture& texture, int width, int height) {
        const Core::OpenGLSuite* gl = Core::Driver::GL();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // The clear covers the whole target, not just the quad, so nothing of the last frame shows
        // through where the text has moved away.
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Uniforms are set on the program in use, so this has to come before both setUniform
        // calls.
        mShader.useProgram();
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture.id);
        mShader.setUniform1i("image", 0);
        mShader.setUniform2f("size", static_cast<float>(width), static_cast<float>(height));
        Core::drawTexturedQuad(&mShader, mBuffer, GL_TRIANGLE_STRIP);
        // Blending is switched off again so that the provider's next drawing does not inherit it.
        gl->glDisable(GL_BLEND);
    }

private:
    Core::GLShader mShader;
    GLuint mBuffer = 0;
};

// Follows the steps of trackFrames() with the parts held by hand. The provider is given pointers
// to the builder, the group and the host, so these are declared before it and destroyed after it.
void providerFrames(benchmark::State& state, bool changeContent) {
    fixture();
    // The edit only lends its render manager as the provider's host.
    QZEditManagerInternal edit(QZJWOptions(kWidth, kHeight, kFps), false, 0u, -1);
    Core::RenderManager* host = edit.render();
    Core::TextBuilder builder(Core::TextBuilder::LoadPerUse);
    builder.setFontSize(kFontSize);
    builder.setFontFromFile(kFont, std::string(), std::string());
    builder.setContent(content(0));
    rapidjson::Document root;
    root.Parse(animationTemplate().c_str());
    Core::TextAnimatorGroup group(root);
    // The same start, length and speed as the animation entry in project(), looping as it does
    // there.
    group.setStartTime(0.0);
    group.setDuration(2.0);
    group.setLoop(true);
    group.setSpeed(1.0f);
    std::vector<Core::TextAnimatorGroup*> groups{&group};
    Core::TextSourceProvider provider(&builder, host, true);
    provider.setAnimators(groups);

    Core::GLFrameBufferManager* frameBuffers = host->frameBufferManager();
    // Pushing creates the target and popping with false leaves it to this function, which pushes
    // the same one for each frame and deletes it at the end; no timed frame pays for making a
    // target.
    Core::GLRenderDestination* target = frameBuffers->pushDestination(kWidth, kHeight);
    frameBuffers->popDestination(false);
    Compositor compositor;
    // The provider is moved to the frame's time first, 45 / 30 = 1.5 seconds for frame 45, and its
    // texture is filled before the target is pushed. The rectangle is read after that, and its z
    // and w serve as the width and height to draw.
    auto drawFrame = [&](int64_t frame) {
        const double seconds = static_cast<double>(frame) / kFps;
        provider.setCurrentTime(seconds);
        provider.readNextFrame(frame, seconds, true);
        Core::GLTexture texture;
        provider.updateTextureWithCurrentFrameData(host, &texture);
        const Core::Rect rect = provider.getTextRect();
        frameBuffers->pushDestination(target);
        compositor.draw(texture, static_cast<int>(rect.z), static_cast<int>(rect.w));
        frameBuffers->popDestination(false);
        Core::Driver::GL()->glFinish();
    };
    int64_t frame = 0;
    drawFrame(frame);
    frameBuffers->pushDestination(target);
    const int lit = litPixels();
    frameBuffers->popDestination(false);
    if (lit < kLitPixels) {
        state.SkipWithError("the provider drew no text onto the frame");
    }
    for (auto _ : state) {
        frame = (frame + 1) % kFrames;
        if (changeContent) {
            // The builder holds the text and the provider is told separately to rebuild; both must
            // happen before drawFrame().
            builder.setContent(content(static_cast<int>(frame)));
            provider.markRebuildTextMap();
        }
        drawFrame(frame);
    }
    // Deleted while the edit, whose render manager supplied the frame buffers, is still alive.
    delete target;
    state.SetItemsProcessed(state.iterations());
}

void BM_ProviderFrame(benchmark::State& state) {
    providerFrames(state, false);
}
void BM_TrackFrame(benchmark::State& state) {
    trackFrames(state, false);
}
void BM_ProviderContentFrame(benchmark::State& state) {
    providerFrames(state, true);
}
void BM_TrackContentFrame(benchmark::State& state) {
    trackFrames(state, true);
}

BENCHMARK(BM_ProviderFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ProviderContentFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_TrackContentFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Core::setLoggerLevel(4);
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Rates: the time ratio is the provider's rate over the track's.
    const double provider = reporter.median("BM_ProviderFrame/");
    const double track = reporter.median("BM_TrackFrame/");
    const double providerContent = reporter.median("BM_ProviderContentFrame/");
    const double trackContent = reporter.median("BM_TrackContentFrame/");
    if (provider > 0.0 && track > 0.0) {
        // At 300 provider frames and 250 track frames a second this prints 1.200, just on the
        // goal. Each pair is tested by itself, so one without both rates is left out.
        std::printf("1280x720 frame of a 200-character text track under a moving text animation: %.3f of its "
                    "provider drawn directly (goal <= 1.2)\n",
                    provider / track);
    }
    if (providerContent > 0.0 && trackContent > 0.0) {
        std::printf("the same with the content changed every frame: %.3f of the provider's own content-change "
                    "frame (goal <= 1.2)\n",
                    providerContent / trackContent);
    }
    benchmark::Shutdown();
    return 0;
}
