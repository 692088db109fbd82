/*
 * Builds a project with known picture and sound, exports it and turns the resulting file back into
 * numbers a test can check. A test opens a document through the fixture, starts the render on the
 * manager, waits for an end message, settles, and then decodes the file at the path the delegate
 * recorded. The delegate is the link between the two sides: the manager writes to it, while the
 * wait and the test read it under its mutex. Decoded planes then feed the luma mean, the RGB
 * conversion and the PSNR.
 */
#pragma once

// An edit manager exporting on the test's control: a delegate that records
// every export message in order, documents of a still or a luma ramp with a
// grouped 1 kHz tone, and the exported file read back with FFmpeg's own
// demuxer and decoders.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "edit/model/QZJWEditManager.h"
#include "host/QZEditManager.h"
#include "host/QZEditOptions.h"
#include "host/QZPlayerView.h"
#include "host/internal/QZEditManagerAccess.h"
#include "platform/CapturePresenter.h"
#include "platform/MainQueue.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {

// The event list keeps the order across kinds, while payloads go to a list per kind, so the n-th
// "progress" event belongs to the n-th entry of progress(). Getters return copies made under the
// lock, so a test may look while messages still arrive.
class ExportDelegate : public QZEditManagerDelegate {
public:
    void renderStarted() override { record("started"); }
    void renderProgress(float progress) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back("progress");
        mProgress.push_back(progress);
    }
    void renderFinished(const std::string& path) override {
        // Event and payload are added under one lock, so no reader sees "finished" without its
        // path.
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back("finished");
        mPaths.push_back(path);
        // Looked up as the message arrives, so a test can tell that the file was already in place
        // at that moment, whatever happens to it later.
        mFinishedExists = access(path.c_str(), F_OK) == 0;
    }
    void renderFailed(const Core::JWError& error) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back("failed");
        mErrors.push_back(error);
    }
    void renderCancelled() override { record("cancelled"); }

    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    std::vector<float> progress() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mProgress;
    }
    std::vector<std::string> paths() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPaths;
    }
    std::vector<Core::JWError> errors() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mErrors;
    }
    bool finishedFileExisted() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFinishedExists;
    }
    // Events are not removed, so once true this stays true. A second export needs a fresh
    // delegate, or the wait for its end would return at once.
    bool ended() const {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const std::string& event : mEvents) {
            if (event == "finished" || event == "failed" || event == "cancelled") {
                return true;
            }
        }
        return false;
    }
    size_t count(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mMutex);
        size_t n = 0;
        for (const std::string& event : mEvents) {
            n += event == name ? 1 : 0;
        }
        return n;
    }

private:
    // Takes the lock itself, so it must not be called with mMutex held: std::mutex is not
    // recursive.
    void record(const char* event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
    std::vector<float> mProgress;
    std::vector<std::string> mPaths;
    std::vector<Core::JWError> mErrors;
    bool mFinishedExists = false;
};

// What the picture of an export edit shows.
enum class ExportPicture { Halves, Ramp };

// A project document of `seconds` at the size and rate: one media track
// (red above blue, or a clip whose frame k has luma 16 + 3k) grouped with
// an audio track of a 0.5 sine at 1 kHz lasting `soundSeconds`.
inline std::string exportDocument(const ScopedTempDir& dir, int width, int height, int fps, double seconds,
                                  ExportPicture picture, double soundSeconds) {
    std::string media;
    int packType = 4;
    if (picture == ExportPicture::Halves) {
        media = dir.file("halves.png");
        // Row 0 is the top. At height 64, rows 0 to 31 are red and rows 32 to 63 blue.
        writeTestImage(media, TestImageFormat::PNG32, width, height, [height](int, int y) {
            return y < height / 2 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255);
        });
    } else {
        media = dir.file("ramp.mp4");
        // Luma rises by 3 a frame, so a decoded mean tells which source frame is shown: frame 0
        // has 16, frame 10 has 46. Frame 73 reaches 235, the top of the limited range, so keep
        // ramps shorter than that. Chroma 128 makes it grey.
        const std::string source = "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                                   ":r=" + std::to_string(fps) + ":d=" + std::to_string(seconds) +
                                   ",format=yuv420p,geq=lum='16+N*3':cb=128:cr=128";
        // Quantiser 0 makes libx264 lossless, so the luma steps survive encoding. EXPECT is used
        // because a fatal assertion cannot stand in a function that returns a value.
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p",
                               media}));
    }
    const std::string sound = dir.file("sine.wav");
    const int64_t samples = static_cast<int64_t>(soundSeconds * 44100);
    // Interleaved stereo: half a second is 22050 samples a channel and 44100 entries here.
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
    for (int64_t i = 0; i < samples; ++i) {
        const double value = 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0);
        // Both channels get the same value. The peak is about 16383, half of full scale, so the
        // cast to 16 bits cannot overflow.
        pcm[static_cast<size_t>(i) * 2] = pcm[static_cast<size_t>(i) * 2 + 1] =
            static_cast<int16_t>(std::lround(value * 32767.0));
    }
    EXPECT_TRUE(writePcmWav(sound, pcm, 2, 44100));
    // Rounds instead of truncating, so a product that lands just under a whole number, such as
    // 2.9999999, still gives 3 frames.
    const long long frames = std::llround(seconds * fps);
    // The length appears twice, as a frame count for the edit and as seconds for the tracks, and
    // both come from `seconds`. The names in the group must match the track ids. Paths go in
    // unescaped, so they must hold no quote or backslash.
    return "{\"options\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"fps\": " + std::to_string(fps) + ", \"audio\": true}, \"composite\": [], \"base\": {\"dur_f\": " +
           std::to_string(frames) +
           ", \"tracks\": [{\"type\": 0, \"base\": {\"id\": \"picture\", \"t_sta\": 0.0, \"t_off\": 0.0, "
           "\"t_dur\": " +
           std::to_string(seconds) + ", \"mat\": [" + std::to_string(width / 2.0) + ", " +
           std::to_string(height / 2.0) + ", 1, 1, 0, 1]}, \"media\": {\"speed\": 1.0, \"pack\": {\"type\": " +
           std::to_string(packType) + ", \"w\": " + std::to_string(width) + ", \"h\": " + std::to_string(height) +
           ", \"path\": \"" + media + "\"}}}, {\"type\": 3, \"pack\": \"" + sound +
           "\", \"id\": \"tone\", \"start\": 0.0, \"offset\": 0.0, \"dur\": " + std::to_string(soundSeconds) +
           ", \"vol\": 1.0}], \"groups\": [{\"id\": \"group_0\", \"tracks\": [\"picture\", \"tone\"]}]}}";
}

// One decoded picture: its time and its planes, tightly packed.
struct DecodedPicture {
    double seconds = 0.0;
    int width = 0;
    int height = 0;
    // For an even size, y has width * height bytes and u and v a quarter of that each, with no
    // padding between rows.
    std::vector<uint8_t> y, u, v;

    double meanY() const {
        double sum = 0.0;
        for (uint8_t value : y) {
            sum += value;
        }
        // An empty plane gives 0 instead of dividing by zero.
        return y.empty() ? 0.0 : sum / static_cast<double>(y.size());
    }
    // The pixel as RGB through the BT.601 limited-range matrix the file is
    // tagged with.
    void rgb(int x, int row, double out[3]) const {
        // Stretches limited range to full range: luma 16 becomes 0 and 235 becomes about 255.
        const double luma = 1.164383 * (y[static_cast<size_t>(row) * width + x] - 16.0);
        // One chroma sample serves a 2x2 block. At width 64, pixel x 5 in row 3 reads index 1 * 32
        // + 2 = 34.
        const size_t c = static_cast<size_t>(row / 2) * (width / 2) + x / 2;
        const double cb = u[c] - 128.0;
        const double cr = v[c] - 128.0;
        // Results are not clamped. Red stored as 81, 90, 240 comes out near 254.4, -0.5, -1.0.
        out[0] = luma + 1.596027 * cr;
        out[1] = luma - 0.391762 * cb - 0.812968 * cr;
        out[2] = luma + 2.017232 * cb;
    }
};

struct DecodedVideo {
    std::vector<DecodedPicture> pictures;
};

// Reports no error of its own: a file that cannot be opened or decoded gives an empty or shorter
// list, so callers should check the picture count.
inline DecodedVideo decodeVideo(const std::string& path) {
    DecodedVideo out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    // Negative when there is no usable video stream. The decoder then stays null, the loop is
    // skipped and the cleanup below still runs.
    const int index =
        avformat_find_stream_info(format, nullptr) >= 0 ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    AVCodecContext* decoder = nullptr;
    if (index >= 0) {
        const AVCodecParameters* parameters = format->streams[index]->codecpar;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        if (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, nullptr, nullptr) < 0) {
            // Freeing also sets the pointer to null, which is what keeps the loop from running on
            // a decoder that failed to open.
            avcodec_free_context(&decoder);
        }
    }
    const AVRational base = index >= 0 ? format->streams[index]->time_base : AVRational{1, 1};
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool draining = false;
    while (decoder != nullptr) {
        // Ready pictures are taken before more input is sent, so the decoder has room when the
        // next packet comes.
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == 0) {
            DecodedPicture picture;
            // Timestamps count in time base units: 640 ticks of 1/12800 s are 0.05 s.
            picture.seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(base);
            picture.width = frame->width;
            picture.height = frame->height;
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane == 0 ? frame->width : frame->width / 2;
                const int h = plane == 0 ? frame->height : frame->height / 2;
                std::vector<uint8_t>& target = plane == 0 ? picture.y : plane == 1 ? picture.u : picture.v;
                for (int row = 0; row < h; ++row) {
                    // Decoder rows may be padded, so linesize can exceed the width. Copying row by
                    // row drops the padding.
                    const uint8_t* line = frame->data[plane] + static_cast<ptrdiff_t>(row) * frame->linesize[plane];
                    target.insert(target.end(), line, line + w);
                }
            }
            out.pictures.push_back(std::move(picture));
            continue;
        }
        // EAGAIN means the decoder wants input. End of stream or a real error ends the loop and
        // keeps the pictures so far.
        if (received == AVERROR_EOF || (received != AVERROR(EAGAIN))) {
            break;
        }
        if (draining) {
            break;
        }
        if (av_read_frame(format, packet) < 0) {
            // A null packet starts the flush. Without it, pictures the decoder holds back for
            // reordering would be missing from the end.
            avcodec_send_packet(decoder, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
        }
        // Packets of other streams are skipped but must be released too, as each read hands over a
        // reference.
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return out;
}

// PSNR of a decoded picture against RGBA pixels (top row first) of the same
// size, over the three colour channels.
inline double psnr(const DecodedPicture& picture, const std::vector<uint8_t>& rgba) {
    double squared = 0.0;
    for (int row = 0; row < picture.height; ++row) {
        for (int x = 0; x < picture.width; ++x) {
            double rgb[3];
            picture.rgb(x, row, rgb);
            for (int c = 0; c < 3; ++c) {
                const double expected = rgba[(static_cast<size_t>(row) * picture.width + x) * 4 + c];
                // Clamped as a display would, so overshoot from the matrix does not count as
                // error.
                const double got = std::min(255.0, std::max(0.0, rgb[c]));
                squared += (got - expected) * (got - expected);
            }
        }
    }
    const double mse = squared / (3.0 * picture.width * picture.height);
    // Identical pictures would divide by zero, so they score 99. An error of 5 in every channel
    // gives an MSE of 25, about 34.2 dB.
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        queue = std::make_shared<Platform::ManualMainQueue>();
        // Installed before a test creates its manager, so work posted to the main queue waits
        // until the test drains it.
        Platform::MainQueue::install(queue);
    }
    void TearDown() override {
        // The manager goes first, while the queue it may post to is still installed.
        manager.reset();
        Platform::MainQueue::install(nullptr);
    }

    void open(int width, int height, int fps, double seconds, ExportPicture picture = ExportPicture::Halves,
              double soundSeconds = -1.0) {
        // A negative sound length means as long as the picture; 0 is kept and gives an empty
        // sound.
        openDocument(width, height, fps,
                     exportDocument(dir, width, height, fps, seconds, picture,
                                    soundSeconds < 0.0 ? seconds : soundSeconds));
    }
    // A manager of that size and rate (recording into `delegate`) that has
    // read `document`.
    void openDocument(int width, int height, int fps, const std::string& document) {
        std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
        options->setWidth(width);
        options->setHeight(height);
        options->setFps(fps);
        manager = QZEditManager::create(options);
        ASSERT_NE(manager, nullptr);
        // Presenter and delegate are attached before the document is read, so they are in place
        // for whatever loading triggers.
        manager->getPlayerView()->setPresenter(capture);
        manager->setDelegate(delegate);
        ASSERT_TRUE(QZEditManagerAccess::loadDocument(*manager, document));
    }

    // Waits (draining the main queue) until the export has ended.
    bool waitForEnd() {
        // Generous: sanitizer builds on a busy machine are slow.
        return queue->runUntil([this] { return delegate->ended(); }, std::chrono::minutes(10));
    }
    // After the end: the release has run on the task thread.
    void settle() {
        // The empty task returns after the work queued before it. Draining comes second, to
        // deliver what that work posted to the main queue.
        QZEditManagerAccess::performOnTaskThread(*manager, [] {});
        queue->drain();
    }

    // Dereferences the manager, so a document must have been opened first.
    QZEdit::QZJWEditManager* engine() const { return QZEditManagerAccess::getManager(*manager); }

    ScopedTempDir dir{"orvane-export"};
    std::shared_ptr<Platform::ManualMainQueue> queue;
    std::shared_ptr<Platform::CapturePresenter> capture = std::make_shared<Platform::CapturePresenter>();
    std::shared_ptr<ExportDelegate> delegate = std::make_shared<ExportDelegate>();
    std::shared_ptr<QZEditManager> manager;
};

} // namespace Test
} // namespace Orvane
