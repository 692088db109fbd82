#include "composition/tree/Mp4Exporter.h"

#include <deque>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/PixelReadback.h"
#include "platform/Mp4EncoderThread.h"

namespace Orvane {
namespace Core {

double RenderContextFrameSource::frameRate() {
    return mContext.frameRate();
}

void RenderContextFrameSource::seekFrame(long long frame) {
    mContext.setCurrentCompTime(TimeUnit(frame, mContext.frameRate()));
}

void RenderContextFrameSource::drawFrame() {
    mContext.draw(GLTexture());
}

void RenderContextFrameSource::beginRead() {
    mContext.beginReadContent();
}

void RenderContextFrameSource::endRead() {
    mContext.endReadContent();
}

void RenderContextFrameSource::stepForward() {
    mContext.stepForward();
}

Mp4Exporter::Mp4Exporter(RenderContext& context)
    : mOwnedSource(new RenderContextFrameSource(context)), mContext(*mOwnedSource) {}

Mp4Exporter::Mp4Exporter(ExportFrameSource& source) : mContext(source) {}

Mp4Exporter::~Mp4Exporter() = default;

bool Mp4Exporter::fail(const std::string& reason) {
    mError = reason;
    JWLogError("Mp4Exporter: %s", reason.c_str());
    return false;
}

bool Mp4Exporter::run(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                      long long last) {
    mError.clear();
    mStats = Stats();
    if (first < 0 || last < first) {
        return fail("invalid frame range " + std::to_string(first) + "-" + std::to_string(last));
    }
    if (!(mContext.frameRate() > 0.0)) {
        return fail("the source has no frame rate");
    }
    return mPipelined ? runPipelined(path, video, first, last) : runSerial(path, video, first, last);
}

bool Mp4Exporter::runSerial(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                            long long last) {
    Platform::Mp4Writer writer;
    if (!writer.open(path, video, mAudio)) {
        return fail("cannot write " + path);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(video.width) * static_cast<size_t>(video.height) * 4);
    mContext.seekFrame(first);
    bool ok = true;
    for (long long frame = first; frame <= last && ok; ++frame) {
        if (mShouldStop && mShouldStop()) {
            // Asked for, so not logged as a fault.
            mError = "stopped";
            ok = false;
            break;
        }
        mContext.drawFrame();
        mContext.beginRead();
        Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Driver::GL()->glReadPixels(0, 0, video.width, video.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        mContext.endRead();
        ok = writer.appendVideoFrame(pixels.data(), video.width * 4, false, frame - first);
        if (!ok) {
            fail("encoding frame " + std::to_string(frame) + " failed");
            break;
        }
        if (mOnAudio && !mOnAudio(writer, frame)) {
            ok = fail("encoding the sound of frame " + std::to_string(frame) + " failed");
            break;
        }
        ++mStats.frames;
        if (mOnFrame) {
            mOnFrame(frame);
        }
        if (frame < last) {
            mContext.stepForward();
        }
    }
    if (!writer.finish() && ok) {
        return fail("cannot finish " + path);
    }
    return ok;
}

bool Mp4Exporter::runPipelined(const std::string& path, const Platform::Mp4VideoSettings& video,
                               long long first, long long last) {
    Platform::Mp4EncoderThread encoder;
    Platform::Mp4EncoderThread::FrameHook afterFrame;
    if (mOnAudio) {
        afterFrame = [this, first](Platform::Mp4Writer& writer, int64_t index) {
            return mOnAudio(writer, first + index);
        };
    }
    if (!encoder.open(path, video, mAudio, afterFrame)) {
        return fail("cannot write " + path);
    }
    // Two reads in flight (one frame drawn while the driver copies the one
    // before) and the rest lent to the encoder: each frame is converted
    // straight from its mapped buffer, with no copy in between.
    constexpr int kReading = 2;
    PixelReadback readback(video.width, video.height, kReading + Platform::Mp4EncoderThread::kDefaultFrames);
    auto giveBack = [&](bool wait) {
        for (const uint8_t* pixels : encoder.takeReturned(wait)) {
            readback.giveBack(pixels);
        }
    };
    // Template frames whose read-back is in flight, oldest first.
    std::deque<long long> reading;
    bool ok = true;
    auto handOver = [&]() {
        const long long frame = reading.front();
        reading.pop_front();
        // No more frames wait for the encoder than it has pictures for:
        // memory stays flat however far the encoder falls behind.
        while (readback.lent() >= Platform::Mp4EncoderThread::kDefaultFrames) {
            giveBack(true);
        }
        const uint8_t* pixels = readback.lend();
        if (pixels == nullptr) {
            return fail("reading frame " + std::to_string(frame) + " back failed");
        }
        if (!encoder.submitLent(pixels, false, frame - first)) {
            return fail("encoding frame " + std::to_string(frame) + " failed");
        }
        ++mStats.frames;
        if (mOnFrame) {
            mOnFrame(frame);
        }
        return true;
    };

    mContext.seekFrame(first);
    for (long long frame = first; frame <= last && ok; ++frame) {
        if (mShouldStop && mShouldStop()) {
            // Asked for, so not logged as a fault.
            mError = "stopped";
            ok = false;
            break;
        }
        mContext.drawFrame();
        giveBack(false);
        if (readback.inFlight() >= kReading) {
            ok = handOver();
        }
        while (ok && !readback.hasFreeSlot() && readback.lent() > 0) {
            giveBack(true);
        }
        if (!ok) {
            break;
        }
        mContext.beginRead();
        const bool started = readback.start();
        mContext.endRead();
        if (!started) {
            ok = fail("reading frame " + std::to_string(frame) + " back failed");
            break;
        }
        reading.push_back(frame);
        if (frame < last) {
            mContext.stepForward();
        }
    }
    while (ok && !reading.empty()) {
        ok = handOver();
    }
    const bool finished = encoder.finish();
    // Every lent frame is back once the encoder has finished.
    giveBack(false);
    mStats.peakQueued = encoder.peakQueued();
    if (!finished && ok) {
        return fail("cannot finish " + path);
    }
    return ok;
}

} // namespace Core
} // namespace Orvane
