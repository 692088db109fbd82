// Reading a project document of 1,000 audio tracks, one 3 s WAV each, as
// `orvane-player info` reads it (the edit built from the document, then
// described), beside opening each file once as a stream prober does (the
// file opened, its format probed and its streams found with FFmpeg's
// defaults, in process). Each file is opened and probed once for its
// resource and its mixer chain together, with a probe that stops once the
// format is certain. Goal: 1,000 tracks within 5 s on 2 cores, and linear
// in the tracks (the 250-track load a quarter of it).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EditBenchFixture.h"
#include "RatioReporter.h"
#include "audio/AudioFFmpegReader.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "foundation/Log.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using namespace Orvane;

constexpr int kTracks = 1000;

struct Fixture {
    Test::ScopedGLContext gl;
    Test::ScopedTempDir dir{"orvane-bench-audio-load"};
    std::vector<std::string> wavs;
};

Fixture& fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture();
        // 3 s of a quiet stereo tone, each file its own.
        std::vector<int16_t> pcm(3 * 44100 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[2 * i] = pcm[2 * i + 1] =
                static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
        }
        for (int i = 0; i < kTracks; ++i) {
            made->wavs.push_back(made->dir.file("t" + std::to_string(i) + ".wav"));
            Test::writePcmWav(made->wavs.back(), pcm, 2, 44100);
        }
        return made;
    }();
    return *f;
}

// The first `tracks` files, each an audio track of the base, all in one group.
std::string document(int tracks) {
    std::string list;
    std::string ids;
    for (int i = 0; i < tracks; ++i) {
        const std::string id = "a" + std::to_string(i);
        list += std::string(i > 0 ? "," : "") + R"({"type":3,"pack":")" + fixture().wavs[static_cast<size_t>(i)] +
                R"(","id":")" + id + R"(","start":0.0,"offset":0.0,"dur":3.0})";
        ids += std::string(i > 0 ? "," : "") + "\"" + id + "\"";
    }
    return R"({"options":{"width":64,"height":64,"fps":30,"audio":true},"composite":[],"base":{"dur_f":90,)"
           R"("tracks":[)" + list + R"(],"groups":[{"id":"g","tracks":[)" + ids + "]}]}}";
}

void BM_InfoOfAudioProject(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const std::string text = document(tracks);
    for (auto _ : state) {
        QZEdit::QZJWOptions options(0, 0, 0);
        options.setEnableAudio(true);
        QZEdit::QZEditManagerInternal edit(options, text, false, 0u, -1);
        benchmark::DoNotOptimize(edit.duration());
        benchmark::DoNotOptimize(edit.frames());
        benchmark::DoNotOptimize(edit.contentMaxTime(false));
        if (edit.audioManager() == nullptr || edit.audioManager()->tracks().size() != static_cast<size_t>(tracks)) {
            state.SkipWithError("the document did not load every track");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Each file opened once as a stream prober opens it: its format probed and
// its streams found with FFmpeg's defaults.
void BM_ProbeAudioFiles(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < tracks; ++i) {
            AVFormatContext* format = nullptr;
            if (avformat_open_input(&format, fixture().wavs[static_cast<size_t>(i)].c_str(), nullptr, nullptr) < 0) {
                state.SkipWithError("a file could not be opened");
                return;
            }
            benchmark::DoNotOptimize(avformat_find_stream_info(format, nullptr));
            avformat_close_input(&format);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ProbeAudioFiles)->Arg(250)->Arg(kTracks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_InfoOfAudioProject)->Arg(250)->Arg(kTracks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Warnings and errors only: a load writes lines per track.
    Core::setLoggerLevel(4);
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int tracks : {250, kTracks}) {
        const double probe = reporter.median("BM_ProbeAudioFiles/" + std::to_string(tracks));
        const double info = reporter.median("BM_InfoOfAudioProject/" + std::to_string(tracks));
        if (probe > 0.0 && info > 0.0) {
            std::printf("%d audio tracks: info %.0f ms (goal: 5000 for 1000 tracks), a prober's open of each "
                        "file %.0f ms, info / probe %.2f\n",
                        tracks, 1000.0 / info, 1000.0 / probe, probe / info);
        }
    }
    benchmark::Shutdown();
    return 0;
}
