// Decoding a 720p H.264 clip to packed BGRA through the video file provider,
// beside FFmpeg decoding the same clip alone, in frames per second. The run
// ends with the ratio of the two (the provider's share of FFmpeg's speed).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/VideoSourceProvider.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"

using namespace Orvane;

namespace {

constexpr int kFrames = 120;

const std::string& clip() {
    static Test::ScopedTempDir dir("orvane-media-bench");
    static const std::string path = [] {
        const std::string file = dir.file("clip720p.mp4");
        Test::TestVideoParams params;
        params.width = 1280;
        params.height = 720;
        params.fps = 30.0;
        params.frames = kFrames;
        params.gopSize = 30;
        params.textured = true;
        if (!Test::writeTestVideo(file, params)) {
            std::fprintf(stderr, "cannot write the benchmark clip\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// FFmpeg alone: demux and decode every frame, with the decoder set up as the
// provider sets it up (threads chosen by FFmpeg).
int decodeWithFFmpeg(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    decoder->thread_count = 0;
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    bool flushing = false;
    while (true) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == 0) {
            ++frames;
            continue;
        }
        if (received == AVERROR_EOF) {
            break;
        }
        if (flushing) {
            break;
        }
        if (av_read_frame(format, packet) < 0) {
            avcodec_send_packet(decoder, nullptr);
            flushing = true;
            continue;
        }
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder, packet);
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return frames;
}

void BM_FFmpegDecodeOnly(benchmark::State& state) {
    const std::string& path = clip();
    int64_t frames = 0;
    for (auto _ : state) {
        const int decoded = decodeWithFFmpeg(path);
        if (decoded != kFrames) {
            state.SkipWithError("FFmpeg decoded a wrong number of frames");
            return;
        }
        frames += decoded;
    }
    state.SetItemsProcessed(frames);
}

// The provider: every frame read in order and copied out as packed BGRA.
void BM_ProviderDecodeToBgra(benchmark::State& state) {
    const std::string& path = clip();
    int64_t frames = 0;
    for (auto _ : state) {
        Core::VideoSourceProvider provider(path, nullptr);
        int count = 0;
        while (provider.readNextFrame(nullptr)) {
            // Const: the writable form of DoNotOptimize may clobber the pointer.
            unsigned char* const pixels = provider.getCurrentFrameData();
            benchmark::DoNotOptimize(pixels);
            std::free(pixels);
            ++count;
        }
        // The pair ends on the last two frames: the last one is never handed
        // out by stepping, so kFrames - 1 copies were made.
        if (count != kFrames - 1) {
            state.SkipWithError("the provider read a wrong number of frames");
            return;
        }
        frames += count + 1;
    }
    state.SetItemsProcessed(frames);
}

BENCHMARK(BM_FFmpegDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ProviderDecodeToBgra)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the frames-per-second figure of each run to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && run.run_type == Run::RT_Iteration) {
                mRates[run.benchmark_name()] = items->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> mRates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    clip();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ffmpeg = 0.0;
    double provider = 0.0;
    for (const auto& rate : reporter.mRates) {
        if (rate.first.find("BM_FFmpegDecodeOnly") == 0) {
            ffmpeg = rate.second;
        } else if (rate.first.find("BM_ProviderDecodeToBgra") == 0) {
            provider = rate.second;
        }
    }
    if (ffmpeg > 0.0 && provider > 0.0) {
        std::printf("\n720p H.264: FFmpeg decode %.1f frames/s, provider decode + BGRA %.1f frames/s, ratio %.2f "
                    "(goal >= 0.80)\n",
                    ffmpeg, provider, provider / ffmpeg);
    }
    benchmark::Shutdown();
    return 0;
}
