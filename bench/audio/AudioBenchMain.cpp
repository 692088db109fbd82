// The audio benchmarks' program: runs what the filter selects, then prints
// the ratios of the medians of the pairs that ran (ours beside the tool or
// library a user would otherwise run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RatioReporter.h"

namespace {

struct Ratio {
    const char* label;
    const char* ours;
    const char* theirs;
    const char* goal;
    // Both sides run in this process and do the same samples per iteration,
    // so their CPU times compare too (a loaded machine stretches wall time).
    bool cpuToo;
};

constexpr Ratio kRatios[] = {
    {"AAC in MP4, 120 s stereo: reader / ffmpeg tool", "BM_AudioFFmpegReaderDecode/0",
     "BM_FFmpegToolDecode/0", " (goal >= 0.80)", false},
    {"16-bit WAV, 120 s stereo: reader / ffmpeg tool", "BM_AudioFFmpegReaderDecode/1",
     "BM_FFmpegToolDecode/1", "", false},
    {"8 tracks at speed 1.25, preview mix / bare sonic", "BM_MixTracksAtSpeed125/8",
     "BM_BareSonicStreamsAtSpeed125/8", " (goal >= 0.70)", true},
    {"8 tracks at speed 1.25, export mix / bare sonic", "BM_MixTracksOfflineAtSpeed125/8",
     "BM_BareSonicStreamsAtSpeed125/8", " (goal >= 0.70)", true},
};

// Also keeps each benchmark's CPU time per iteration.
class CpuRatioReporter : public Orvane::Bench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                mCpu[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedCPUTime());
            }
        }
        RatioReporter::ReportRuns(runs);
    }
    // The median CPU time per iteration; 0 when it did not run.
    double medianCpu(const std::string& name) {
        std::vector<double>& times = mCpu[name];
        if (times.empty()) {
            return 0.0;
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> mCpu;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CpuRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& ratio : kRatios) {
        const double ours = reporter.median(ratio.ours);
        const double theirs = reporter.median(ratio.theirs);
        if (ours > 0.0 && theirs > 0.0) {
            std::printf("%s: %.3g / %.3g samples/s, ratio %.2f%s\n", ratio.label, ours, theirs, ours / theirs,
                        ratio.goal);
        }
        const double oursCpu = reporter.medianCpu(ratio.ours);
        const double theirsCpu = reporter.medianCpu(ratio.theirs);
        if (ratio.cpuToo && oursCpu > 0.0 && theirsCpu > 0.0) {
            std::printf("%s, CPU time: ratio %.2f%s\n", ratio.label, theirsCpu / oursCpu, ratio.goal);
        }
    }
    benchmark::Shutdown();
    return 0;
}
