// A 1280 x 720 frame of one 200-character text track under a moving text
// animation, beside the same text and animation drawn by a text provider of
// its own (what a user would otherwise draw): goal <= 1.2; and the same with
// the content changed every frame: goal <= 1.2.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZTextTrackImpl.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLTexture.h"
#include "template/RenderSettings.h"
#include "text/TextBuilder.h"
#include "text/TextSourceProvider.h"

namespace {

using namespace Orvane;
using namespace QZEdit;

constexpr int kFps = 30;
constexpr int kFrames = 60;

// The characters' opacity changes every frame.
std::string animators() {
    std::string values;
    for (int f = 0; f <= kFrames; ++f) {
        values += (f > 0 ? "," : "") + std::to_string(40 + f);
    }
    return R"([{"selector":[{"type":1}],"opacity":{"value":[)" + values + "]}}]";
}

std::string content(int variant) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += static_cast<char>('A' + (i + variant) % 26);
        if (i % 40 == 39) {
            text += ' ';
        }
    }
    return text.substr(0, 200);
}

struct Fixture : Bench::PictureFixture {
    Fixture() : PictureFixture(16, 16) {
        Core::RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        anim = dir.file("wave");
        ::mkdir(anim.c_str(), 0755);
        Test::writeFileText(anim + "/config.json",
                            R"({"type":1,"mod_type":8,"fps":30,"duration":60,"description":"wave",)"
                            R"("text_anim":{"text_property":{"size":24},"animator":)" +
                                animators() + "}}");
    }
    std::string anim;
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

std::string project() {
    return R"({"options":{"width":1280,"height":720,"fps":30},"composite":[],"base":{"dur_f":120,"tracks":[)"
           R"({"type":2,"base":{"id":"t","t_sta":0.0,"t_off":0.0,"t_dur":4.0,"mat":[640,360,1,1,0,1]},)"
           R"("text_o":{"t_attr":{"cont":")" +
           content(0) +
           R"(","f_size":24.0},"t_anims":{"t_anims":[{"base":{"type":3,"start":0.0,"dur":2.0,"fo_type":0,)"
           R"("ext_type":1,"speed":1.0},"t_anim":{"pack":{"type":8,"w":0,"h":0,"path":")" +
           fixture().anim + R"(","ext":{}}}}]}}}],"groups":[{"id":"g","tracks":["t"]}]}})";
}

void trackFrames(benchmark::State& state, bool changeContent) {
    fixture();
    QZEditManagerInternal edit(QZJWOptions(0, 0, 0), project(), false, 0u, -1);
    auto* track = dynamic_cast<QZTextTrackImpl*>(edit.track("t"));
    if (track == nullptr || track->numTextAnimations() != 1) {
        state.SkipWithError("the project did not load its text track and animation");
        return;
    }
    int64_t frame = 0;
    edit.setCurrentFrame(frame);
    edit.draw();
    Core::Driver::GL()->glFinish();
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

void providerFrames(benchmark::State& state, bool changeContent) {
    fixture();
    // The edit only lends its render manager as the provider's host.
    QZEditManagerInternal edit(QZJWOptions(1280, 720, kFps), false, 0u, -1);
    Core::RenderManager* host = edit.render();
    const std::string json = R"({"fps":30,"duration":60,"text_property":{"default":")" + content(0) +
                             R"(","size":24},"animator":)" + animators() + "}";
    rapidjson::Document root;
    root.Parse(json.c_str());
    Core::TextSourceProvider provider(root, host, true);
    int64_t frame = 0;
    Core::GLTexture texture;
    provider.readNextFrame(frame, 0.0, true);
    provider.updateTextureWithCurrentFrameData(host, &texture);
    Core::Driver::GL()->glFinish();
    for (auto _ : state) {
        frame = (frame + 1) % kFrames;
        if (changeContent) {
            provider.getTextBuilder()->setContent(content(static_cast<int>(frame)));
            provider.markRebuildTextMap();
        }
        provider.setCurrentTime(static_cast<double>(frame) / kFps);
        provider.readNextFrame(frame, static_cast<double>(frame) / kFps, true);
        provider.updateTextureWithCurrentFrameData(host, &texture);
        Core::Driver::GL()->glFinish();
    }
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
