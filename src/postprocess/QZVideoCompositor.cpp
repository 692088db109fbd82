#include "postprocess/QZVideoCompositor.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <numeric>

#include <sys/stat.h>

#include "foundation/FileManager.h"
#include "foundation/RenderThread.h"
#include "media/GifDecoder.h"
#include "media/HostLog.h"
#include "platform/Mp4Writer.h"

using Orvane::Core::GifDecoder;
using Orvane::Core::HostPrintLog;
using Orvane::Core::HostPrintLogf;
using Orvane::Core::MediaAsset;
using Orvane::Core::MediaAssetRange;

namespace {

// Larger GIFs are only warned about; they are still read.
constexpr long long kLargeGifBytes = 20000000;
// GIF durations are counted in microseconds, writer times in milliseconds
// (GIF delays are whole hundredths of a second).
constexpr int32_t kGifDurationScale = 1000000;
constexpr int32_t kGifWriterScale = 1000;
// A first frame without a delay of its own.
constexpr int kFirstFrameDefaultDelayMs = 100;
// H.264 average bit rate per pixel and second, as w x h x 15 x 0.25.
constexpr double kBitsPerPixelSecond = 15.0 * 0.25;
// The encoder takes its rate in whole kbit/s: a smaller one (a GIF under
// about 16 x 17) would be refused.
constexpr int64_t kMinVideoBitRate = 1000;

MediaTimeRange toRange(const MediaAssetRange& range) {
    return MediaTimeRange(MediaTime(range.start, range.timescale), MediaTime(range.duration, range.timescale));
}

long long fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The first bytes of a file: enough for contentTypeWithImageData.
std::vector<uint8_t> fileHead(const std::string& path, size_t count) {
    std::vector<uint8_t> head(count);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

// Each frame's time on screen: a frame without a control block counts the
// delay of the frame before it (the first one 0.1 s); a delay of 0 shows
// the frame for 0.1 s, as template and edit layers show it.
std::vector<int> frameDelays(const GifDecoder& gif) {
    std::vector<int> delays;
    const std::vector<int>& stored = gif.getFrameDelayMs();
    int delay = kFirstFrameDefaultDelayMs;
    for (int i = 0; i < gif.getFrameCount(); ++i) {
        if (gif.hasControlBlock(i) && i < static_cast<int>(stored.size())) {
            delay = stored[static_cast<size_t>(i)];
        }
        delays.push_back(GifDecoder::shownDelayMs(delay));
    }
    return delays;
}

} // namespace

QZVideoCompositor::QZVideoCompositor() = default;

QZVideoCompositor::~QZVideoCompositor() {
    mCancelled = true;
    mJobCancelled = true;
    std::shared_ptr<AssetExport> session;
    {
        std::lock_guard<std::mutex> lock(mJobMutex);
        session = mAssetExport;
    }
    if (session != nullptr) {
        session->cancelExport();
    }
    session.reset();
    // The export's completion may still queue a retry: the export ends
    // first, then the queue, then a second compositor the queue made.
    mAssetExport.reset();
    mInputQueue.reset();
    mRetryCompositor.reset();
}

std::unique_ptr<MediaAsset> QZVideoCompositor::getAssetFromUrl(const std::string& path) {
    return MediaAsset::open(path);
}

std::unique_ptr<QZVideoCompositor> QZVideoCompositor::create(const std::string& input,
                                                             const std::string& output, std::string* why) {
    std::unique_ptr<QZVideoCompositor> compositor(new (std::nothrow) QZVideoCompositor());
    if (compositor == nullptr) {
        return nullptr;
    }
    // The output stays as it is: only a finished job replaces it.
    compositor->mOutputVolume = 1.0f;
    compositor->mOutput = output;
    compositor->mMetaString.reset();
    compositor->mRenderTransform = QZAffineTransform::identity();
    if (compositor->initWithVideo(input)) {
        return compositor;
    }
    HostPrintLog("file has no video track", 3);
    if (!compositor->initWithGif(input)) {
        if (why != nullptr) {
            *why = compositor->mGifError;
        }
        return nullptr;
    }
    return compositor;
}

bool QZVideoCompositor::initWithVideo(const std::string& path) {
    mOutputVolume = 1.0f;
    mInput = path;
    std::shared_ptr<MediaAsset> asset = getAssetFromUrl(mInput);
    mAsset = asset;
    if (asset == nullptr) {
        return false;
    }
    mVideoTracks = asset->videoTracks();
    mAudioTracks = asset->audioTracks();
    mVolumes.insert(mVolumes.end(), mAudioTracks.size(), 1.0f);
    if (mVideoTracks.empty()) {
        return false;
    }
    const Orvane::Core::MediaVideoTrack& track = mVideoTracks.front();
    if (mRenderSize == gifSize) {
        // A quarter turn shows the picture upright: its sides exchange.
        const bool quarterTurn = std::fabs(track.transform[1]) > 0.5;
        mRenderSize = quarterTurn ? QZSize{static_cast<double>(track.naturalHeight),
                                           static_cast<double>(track.naturalWidth)}
                                  : QZSize{static_cast<double>(track.naturalWidth),
                                           static_cast<double>(track.naturalHeight)};
    }
    // Rounded up, with a little slack so that 25.0004 stays 25.
    mFrameRate = 0;
    if (track.rateNum > 0 && track.rateDen > 0) {
        mFrameRate = static_cast<int>(std::ceil(static_cast<double>(track.rateNum) / track.rateDen - 0.001));
    }
    if (mRenderTransform.isIdentity()) {
        const double* t = track.transform;
        mRenderTransform = QZAffineTransform{t[0], t[1], t[2], t[3], t[4], t[5]};
    }
    mTimeRange = toRange(track.range);
    mInputRange = mTimeRange;
    return true;
}

bool QZVideoCompositor::initWithGif(const std::string& path) {
    if (!Orvane::Core::FileManager::isFile(path)) {
        mGifError = "no such file";
        return false;
    }
    if (fileSize(path) > kLargeGifBytes) {
        HostPrintLog("gif is too large", 4);
    }
    const std::vector<uint8_t> head = fileHead(path, 12);
    if (!isGifWithImageData(head.data(), head.size())) {
        HostPrintLog("file type error", 4);
        mGifError = "neither a video nor a GIF file, or a broken one";
        return false;
    }
    {
        // The logical screen size, read from its fixed field (bytes 6 to 9,
        // little-endian) before any frame is decoded: the decoder itself
        // refuses a canvas past its own memory limit without saying its size.
        const bool sized = head.size() >= 10;
        const int width = sized ? head[6] | (head[7] << 8) : 0;
        const int height = sized ? head[8] | (head[9] << 8) : 0;
        const int64_t pixels = static_cast<int64_t>(width) * height;
        if (pixels > kMaxGifVideoPixels) {
            mGifError = "its " + std::to_string(width) + "x" + std::to_string(height) + " canvas, " +
                        std::to_string(pixels) + " pixels, is larger than the " +
                        std::to_string(kMaxGifVideoPixels) + " pixels an H.264 video can hold";
            return false;
        }
    }
    auto decoder = std::make_unique<GifDecoder>(path, true);
    mGifDelaysMs = frameDelays(*decoder);
    const int64_t totalMs = std::accumulate(mGifDelaysMs.begin(), mGifDelaysMs.end(), int64_t{0});
    // No frames: a video of no length.
    if (totalMs <= 0) {
        HostPrintLog("gif duration error", 4);
        mGifError = "no frame of the GIF can be read";
        return false;
    }
    // The GIF's rate, as a video's: the one that shows its shortest frame.
    int shortestMs = 0;
    for (const int delay : mGifDelaysMs) {
        shortestMs = delay > 0 && (shortestMs == 0 || delay < shortestMs) ? delay : shortestMs;
    }
    mFrameRate = (1000 + shortestMs - 1) / shortestMs;
    mGifFrameRate = mFrameRate;
    source = std::move(decoder);
    gifSize = QZSize{static_cast<double>(source->getWidth()), static_cast<double>(source->getHeight())};
    mRenderSize = gifSize;
    mTimeRange = MediaTimeRange(MediaTime(0, kGifDurationScale),
                                MediaTime(totalMs * (kGifDurationScale / 1000), kGifDurationScale));
    mInputRange = mTimeRange;
    isGif = true;
    return true;
}

std::optional<std::string> QZVideoCompositor::contentTypeWithImageData(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    switch (data[0]) {
    case 0x47:
        return std::string("gif");
    case 0x49:
    case 0x4D:
        return std::string("tiff");
    case 0x89:
        return std::string("png");
    case 0xFF:
        return std::string("jpeg");
    case 0x52:
        if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
            return std::string("webp");
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool QZVideoCompositor::isGifWithImageData(const uint8_t* data, size_t size) {
    const std::optional<std::string> type = contentTypeWithImageData(data, size);
    return type.has_value() && *type == "gif";
}

void QZVideoCompositor::setOutputFrameRate(int rate) {
    if (rate > 0 && rate < mFrameRate) {
        mFrameRate = rate;
    }
}

void QZVideoCompositor::setOutputSize(const QZSize& size) {
    mRenderSize = size;
}

void QZVideoCompositor::setOutputTransform(const QZAffineTransform& transform) {
    mRenderTransform = transform;
}

void QZVideoCompositor::setOutputMetaString(const std::string& text) {
    mMetaString = text;
}

void QZVideoCompositor::setOutputVolume(float volume) {
    mOutputVolume = volume;
}

void QZVideoCompositor::setOutputRange(const MediaTimeRange& range) {
    MediaTimeRange clamped = range;
    const MediaTime end = mInputRange.end();
    if (clamped.end() > end) {
        clamped.duration = end - clamped.start;
    }
    // A start past the input's end leaves nothing rather than a negative length.
    if (clamped.duration < MediaTime::zero()) {
        clamped.duration = MediaTime(0, clamped.duration.timescale);
    }
    mTimeRange = clamped;
}

void QZVideoCompositor::setSourceVolume(float volume) {
    const size_t count = std::min(mAudioTracks.size(), mVolumes.size());
    for (size_t i = 0; i < count; ++i) {
        mVolumes[i] = volume;
    }
}

void QZVideoCompositor::setNeedRetryWhenSomeError(bool retryOnce) {
    retry = retryOnce;
}

bool QZVideoCompositor::initWithOutputURL(const std::string& path) {
    return setUpWriter(path, gifSize);
}

bool QZVideoCompositor::initWithRetryOutputURL(const std::string& path) {
    return setUpWriter(path, mRenderSize);
}

bool QZVideoCompositor::setUpWriter(const std::string& path, const QZSize& size) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        HostPrintLogf(2, "remove file at temp path error : %s", std::strerror(errno));
    }
    Orvane::Platform::Mp4VideoSettings video;
    video.width = static_cast<int>(size.width);
    video.height = static_cast<int>(size.height);
    video.bitRate = std::max(kMinVideoBitRate, static_cast<int64_t>(size.width * size.height * kBitsPerPixelSecond));
    video.timescale = kGifWriterScale;
    video.majorBrand = "M4V ";
    // The nominal rate: the GIF's frames over its length.
    const int64_t totalMs = std::accumulate(mGifDelaysMs.begin(), mGifDelaysMs.end(), int64_t{0});
    if (totalMs <= 0 || !Orvane::Platform::Mp4Writer::rateFromFps(
                            static_cast<double>(mGifDelaysMs.size()) * 1000.0 / static_cast<double>(totalMs),
                            video.fpsNum, video.fpsDen)) {
        video.fpsNum = mFrameRate > 0 ? mFrameRate : 25;
        video.fpsDen = 1;
    }
    mInputQueue.reset();
    mAssetWriter = std::make_unique<Orvane::Platform::Mp4Writer>();
    mCancelled = false;
    mFramesFed = 0;
    mWriterError.clear();
    mWriterPath = path;
    if (!mAssetWriter->open(path, video, Orvane::Platform::Mp4AudioSettings())) {
        mWriterStatus = WriterStatus::Failed;
        mWriterError = "cannot write " + path;
        HostPrintLog("QZVideoCompositor: fail to add asset writer input", 2);
        return false;
    }
    mWriterStatus = WriterStatus::Writing;
    return true;
}

void QZVideoCompositor::cancelWriting() {
    mCancelled = true;
}

std::unique_ptr<uint8_t[]> QZVideoCompositor::pixelBufferFromImage(const uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width <= 0 || height <= 0) {
        HostPrintLog("Invalid parameter not satisfying: image != NULL && width > 0 && height > 0", 5);
        return nullptr;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[count * 4]);
    if (buffer == nullptr) {
        HostPrintLog("Invalid parameter not satisfying: pxdata != NULL", 5);
        return nullptr;
    }
    // Drawn over black without alpha: colours are weighted by their alpha.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + i * 4;
        uint8_t* q = buffer.get() + i * 4;
        const unsigned alpha = p[3];
        q[0] = static_cast<uint8_t>((p[0] * alpha + 127) / 255);
        q[1] = static_cast<uint8_t>((p[1] * alpha + 127) / 255);
        q[2] = static_cast<uint8_t>((p[2] * alpha + 127) / 255);
        q[3] = 255;
    }
    return buffer;
}

void QZVideoCompositor::writerBuffer(const std::function<void(bool)>& block) {
    mInputQueue = std::make_unique<Orvane::Core::RenderThread>();
    mInputQueue->async(
        [this, block]() {
            pthread_setname_np(pthread_self(), "input queque");
            feedGif(block);
        },
        false);
}

void QZVideoCompositor::feedGif(const std::function<void(bool)>& block) {
    auto fail = [&](const std::string& error) {
        if (mWriterStatus == WriterStatus::Writing) {
            mWriterStatus = WriterStatus::Failed;
            // A file that took no more (a full disk) is told as such.
            const std::string unwritten = mAssetWriter != nullptr ? mAssetWriter->writeError() : std::string();
            mWriterError = unwritten.empty() ? error : "cannot write " + mWriterPath + ": " + unwritten;
        }
        if (mWriterStatus == WriterStatus::Failed) {
            HostPrintLogf(5, "QZVideoCompositor: writer error %s", mWriterError.c_str());
        }
        if (mAssetWriter != nullptr && mAssetWriter->isOpen()) {
            mAssetWriter->finish();
        }
        // A cancelled file is removed, as a cancelled writer leaves none.
        if (mWriterStatus == WriterStatus::Cancelled) {
            std::remove(mWriterPath.c_str());
        }
        block(false);
    };
    if (mWriterStatus != WriterStatus::Writing || mAssetWriter == nullptr || source == nullptr) {
        fail("no GIF or no writer");
        return;
    }
    const int count = source->getFrameCount();
    const int width = source->getWidth();
    const int height = source->getHeight();
    std::vector<uint32_t> canvas(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    int64_t elapsedMs = 0;
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        if (mCancelled) {
            mWriterStatus = WriterStatus::Cancelled;
            fail("cancelled");
            return;
        }
        const int delay = mGifDelaysMs[static_cast<size_t>(i)];
        source->drawFrame(i, canvas.data(), previous);
        previous = i;
        const std::unique_ptr<uint8_t[]> picture =
            pixelBufferFromImage(reinterpret_cast<const uint8_t*>(canvas.data()), width, height);
        if (picture == nullptr) {
            fail("no pixel buffer for frame " + std::to_string(i));
            return;
        }
        if (!mAssetWriter->appendVideoFrameAt(picture.get(), width * 4, true, elapsedMs)) {
            fail("frame " + std::to_string(i) + " was refused");
            return;
        }
        elapsedMs += delay;
        mFramesFed = i + 1;
    }
    // The last frame lasts until the sum of all delays.
    if (!mAssetWriter->finishAt(elapsedMs)) {
        fail("the file could not be completed");
        return;
    }
    mWriterStatus = WriterStatus::Completed;
    block(true);
}
