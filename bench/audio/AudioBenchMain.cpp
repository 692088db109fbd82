// The audio benchmarks' program: runs what the filter selects, then prints
// the ratios of the medians of the pairs that ran (ours beside the tool or
// library a user would otherwise run).

#include <benchmark/benchmark.h>

#include <cstdio>

#include "RatioReporter.h"

namespace {

struct Ratio {
    const char* label;
    const char* ours;
    const char* theirs;
    const char* goal;
};

constexpr Ratio kRatios[] = {
    {"AAC in MP4, 120 s stereo: reader / ffmpeg tool", "BM_AudioFFmpegReaderDecode/0",
     "BM_FFmpegToolDecode/0", " (goal >= 0.80)"},
    {"16-bit WAV, 120 s stereo: reader / ffmpeg tool", "BM_AudioFFmpegReaderDecode/1",
     "BM_FFmpegToolDecode/1", ""},
    {"8 tracks at speed 1.25, preview mix / bare sonic", "BM_MixTracksAtSpeed125/8",
     "BM_BareSonicStreamsAtSpeed125/8", " (goal >= 0.70)"},
    {"8 tracks at speed 1.25, export mix / bare sonic", "BM_MixTracksOfflineAtSpeed125/8",
     "BM_BareSonicStreamsAtSpeed125/8", " (goal >= 0.70)"},
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Orvane::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& ratio : kRatios) {
        const double ours = reporter.median(ratio.ours);
        const double theirs = reporter.median(ratio.theirs);
        if (ours > 0.0 && theirs > 0.0) {
            std::printf("%s: %.3g / %.3g samples/s, ratio %.2f%s\n", ratio.label, ours, theirs, ours / theirs,
                        ratio.goal);
        }
    }
    benchmark::Shutdown();
    return 0;
}
