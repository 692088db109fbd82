#include "media/VideoSourceProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "foundation/NoMemory.h"
#include "gpu/Driver.h"
#include "media/HostLog.h"
#include "media/MediaTexture.h"
#include "media/VideoFrameReader.h"

namespace Orvane {
namespace Core {

namespace {

// Media times are whole microseconds in 64 bits: no 2147-second limit.
constexpr double kTimescaleD = 1000000.0;
constexpr AVRational kProviderMicroseconds = {1, 1000000};
// The later frame of a one-frame video, or of the last frame of any video,
// never comes: that frame stays.
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
// Seek passes that each start one frame earlier before the last try from 0.
constexpr int kMaxEarlierPasses = 8;
// Places in one clip read at once, each by a decoder of its own (a clip
// shown at several times in one frame).
constexpr size_t kMaxLanes = 3;
// A request this far before the frame shown reads backwards: the frames
// from the key frame on are decoded once and kept, up to kBackBytes.
constexpr double kBackwardReach = 2.0;
constexpr int64_t kBackBytes = int64_t{48} << 20;

// The bytes a decoded frame holds.
int64_t sampleBytes(const VideoSample& sample) {
    int64_t bytes = 0;
    if (sample.frame != nullptr) {
        for (const AVBufferRef* buffer : sample.frame->buf) {
            bytes += buffer != nullptr ? static_cast<int64_t>(buffer->size) : 0;
        }
    }
    return bytes;
}
// Latest time asked of a stream of unknown duration (some 285,000 years), so
// that microseconds and frame arithmetic stay inside 64 bits.
constexpr double kMaxSeconds = 9.0e12;

// A colour converter (and scaler) from decoded frames to packed pixels,
// made again when the frames or the output change. Large frames are
// converted by a few threads.
struct Scaler {
    ~Scaler() {
        sws_freeContext(mContext);
        av_frame_free(&mAligned);
    }

    // The aligned, padded frame that sizes whose packed line the converter
    // would overrun go through; made once per output size.
    AVFrame* alignedFrame(int width, int height, AVPixelFormat format) {
        if (mAligned != nullptr && mAligned->width == width && mAligned->height == height &&
            mAligned->format == format) {
            return mAligned;
        }
        av_frame_free(&mAligned);
        mAligned = av_frame_alloc();
        if (mAligned == nullptr) {
            throw std::bad_alloc();
        }
        mAligned->width = width;
        mAligned->height = height;
        mAligned->format = format;
        const int made = av_frame_get_buffer(mAligned, 64);
        if (made < 0) {
            av_frame_free(&mAligned);
            throwIfNoMemory(made);
        }
        return mAligned;
    }

    bool prepare(const AVFrame* frame, int width, int height, AVPixelFormat format) {
        if (mContext != nullptr && frame->width == mSourceWidth && frame->height == mSourceHeight &&
            frame->format == mSourceFormat && width == mWidth && height == mHeight && format == mFormat) {
            return true;
        }
        sws_freeContext(mContext);
        mContext = sws_alloc_context();
        if (mContext == nullptr) {
            return false;
        }
        const int64_t pixels = static_cast<int64_t>(width) * height;
        const int threads = pixels >= 640 * 360 ? std::min(4, std::max(1, av_cpu_count())) : 1;
        av_opt_set_int(mContext, "srcw", frame->width, 0);
        av_opt_set_int(mContext, "srch", frame->height, 0);
        av_opt_set_int(mContext, "src_format", frame->format, 0);
        av_opt_set_int(mContext, "dstw", width, 0);
        av_opt_set_int(mContext, "dsth", height, 0);
        av_opt_set_int(mContext, "dst_format", format, 0);
        av_opt_set_int(mContext, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(mContext, "threads", threads, 0);
        if (sws_init_context(mContext, nullptr, nullptr) < 0) {
            sws_freeContext(mContext);
            mContext = nullptr;
            return false;
        }
        mSourceWidth = frame->width;
        mSourceHeight = frame->height;
        mSourceFormat = frame->format;
        mWidth = width;
        mHeight = height;
        mFormat = format;
        mSpace = -1;
        mFullRange = -1;
        return true;
    }

    SwsContext* mContext = nullptr;
    int mSourceWidth = 0;
    int mSourceHeight = 0;
    int mSourceFormat = -1;
    int mWidth = 0;
    int mHeight = 0;
    AVPixelFormat mFormat = AV_PIX_FMT_NONE;
    int mSpace = -1;
    int mFullRange = -1;
    AVFrame* mAligned = nullptr;
};

} // namespace

// One place in the clip read from: a reader with its own decoder and the
// two frames it stands between.
struct VideoReadLane {
    VideoReadLane() = default;
    ~VideoReadLane() {
        reader.cancel();
        releaseVideoSample(frame);
        releaseVideoSample(next);
    }
    VideoReadLane(const VideoReadLane&) = delete;
    VideoReadLane& operator=(const VideoReadLane&) = delete;

    bool hasPair() const { return frame.frame != nullptr && (next.frame != nullptr || single); }
    bool covers(int64_t t) const { return hasPair() && frame.time <= t && t < next.time; }

    VideoFrameReader reader;
    // The two frames: `frame` is handed out, `next` ends it.
    VideoSample frame;
    VideoSample next;
    bool single = false;
    uint64_t used = 0;
};

class VideoSourceProviderPrivate {
public:
    ~VideoSourceProviderPrivate();

    bool open(BaseVideoSourceProvider& owner, VideoSourceMetadata& metadata);

    VideoReadLane& L() { return *mLane; }
    bool readNextFrame();
    bool seek(int64_t target);
    bool hasPair() const { return mLane->hasPair(); }
    // Picks the lane to read `target` with and brings it there; what
    // VideoSourceProvider::readFrame answers.
    bool readAt(int64_t target);
    // Whether the kept frames show the time (the last one only when it is
    // the stream's last).
    bool backCovers(int64_t t) const {
        return !mBack.empty() && mBack.front().time <= t && (t < mBack.back().time || mBackEnded);
    }
    void dropBack();
    // Decodes with `lane` the frames from the key frame before `target` up
    // to the frame the lane shows, keeping them (within kBackBytes) to be
    // served backwards; the lane then stands where it stood. False when
    // nothing could be kept.
    bool fillBack(VideoReadLane& lane, int64_t target);
    // Hands out the kept frame on screen at `target` (backCovers holds).
    bool serveBack(int64_t target);
    // A lane to seek with: a new one while fewer than kMaxLanes are open,
    // else the least recently used.
    VideoReadLane& laneForSeek();
    int64_t heldBytes() const;

    // bottomRowFirst: rows stored the GL way up, as a texture wants them.
    bool convert(const AVFrame* frame, int width, int height, uint8_t* destination, AVPixelFormat format,
                 bool bottomRowFirst = false);
    bool uploadInto(unsigned int name, int* width, int* height);

    bool mValid = true;
    std::string mFilePath;
    OwnedTexture mTexture;
    int mTextureWidth = 0;
    int mTextureHeight = 0;
    void* mGLContext = nullptr;

    VideoSourceMetadata* mMetadata = nullptr;
    // The lanes open, and the one handed out from: one of them, or
    // mBackLane when the frame comes from the kept ones.
    std::vector<std::unique_ptr<VideoReadLane>> mLanes;
    VideoReadLane* mLane = nullptr;
    uint64_t mUses = 0;
    // Consecutive decoded frames, in order, kept while the clip is read
    // backwards (decoded once from their key frame), and the pair handed out
    // from them (its reader is never opened).
    std::deque<VideoSample> mBack;
    int64_t mBackBytes = 0;
    bool mBackEnded = false;
    VideoReadLane mBackLane;
    // One scaler per output order (BGRA copies, RGBA texture uploads).
    Scaler mScalers[2];
};

// The pixels of a texture upload on their way: one buffer for every clip
// uploaded on the thread, not one each (a hundred full-HD clips held 800 MB
// of them).
static std::vector<uint8_t>& videoUploadBuffer() {
    static thread_local std::vector<uint8_t> buffer;
    return buffer;
}

VideoSourceProviderPrivate::~VideoSourceProviderPrivate() {
    dropBack();
}

bool VideoSourceProviderPrivate::open(BaseVideoSourceProvider& owner, VideoSourceMetadata& metadata) {
    mMetadata = &metadata;
    mLanes.push_back(std::make_unique<VideoReadLane>());
    mLane = mLanes.back().get();
    const bool opened = L().reader.open(mFilePath);
    metadata.mHasAudio = L().reader.hasAudio();
    metadata.mHasVideo = L().reader.hasVideo();
    if (!opened) {
        return false;
    }
    AVFormatContext* format = L().reader.format();
    AVStream* stream = L().reader.stream();
    metadata.mColorFormat = owner.outputColorFormat();
    const AVCodecParameters* par = stream->codecpar;
    metadata.mWidth = par->width;
    metadata.mHeight = par->height;
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format));
    metadata.mHasAlpha = (pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0) ||
                         VideoFrameReader::decodesAlpha(stream);
    metadata.mDataRate = par->bit_rate;
    if (metadata.mDataRate <= 0 && !L().reader.hasAudio() && format->bit_rate > 0) {
        metadata.mDataRate = format->bit_rate;
    }
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream->r_frame_rate;
    }
    if (rate.num > 0 && rate.den > 0) {
        metadata.mFrameRate = av_q2d(rate);
    }
    int64_t duration = 0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        duration = format->duration;
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        duration = av_rescale_q(stream->duration, stream->time_base, kProviderMicroseconds);
    }
    metadata.mDuration = static_cast<double>(duration) / kTimescaleD;
    metadata.mDurationTime = TimeUnit(static_cast<long long>(duration), kTimescaleD);
    // Rotation from the display matrix's first two coefficients (16.16 fixed
    // point): +90 for b = 1, a = 0.
    size_t matrixSize = 0;
    const uint8_t* matrixData = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrixData != nullptr && matrixSize >= 9 * sizeof(int32_t)) {
        const int32_t* matrix = reinterpret_cast<const int32_t*>(matrixData);
        const float a = static_cast<float>(matrix[0]) / 65536.0f;
        const float b = static_cast<float>(matrix[1]) / 65536.0f;
        metadata.mRotation = static_cast<double>(std::atan2(b, a) * 57.29578f);
    }
    return true;
}

bool VideoSourceProviderPrivate::readNextFrame() {
    if (!mValid) {
        return false;
    }
    if (mLane == &mBackLane) {
        // The pair came from the kept frames: the next one is kept too, or a
        // lane reads it.
        if (L().single) {
            return false;
        }
        const int64_t next = L().next.time;
        return backCovers(next) ? serveBack(next) : readAt(next);
    }
    if (!L().reader.isActive()) {
        L().reader.start(0);
    }
    bool result = false;
    if (L().reader.status() != VideoFrameReader::ReaderFailed) {
        if (L().frame.frame != nullptr) {
            VideoSample next = L().reader.copyNextSample();
            if (next.frame != nullptr) {
                releaseVideoSample(L().frame);
                L().frame = L().next;
                L().next = next;
                L().single = false;
                result = true;
            } else if (L().next.frame != nullptr &&
                       L().reader.status() == VideoFrameReader::ReaderCompleted) {
                // The end of the stream: the last frame is shown from its own
                // time on, not left as the bound of the one before it.
                releaseVideoSample(L().frame);
                L().frame = L().next;
                L().next = VideoSample();
                L().next.time = kForever;
                L().single = true;
                result = true;
            }
        } else {
            VideoSample first = L().reader.copyNextSample();
            VideoSample second = first.frame != nullptr ? L().reader.copyNextSample() : VideoSample();
            if (first.frame != nullptr && second.frame != nullptr) {
                L().frame = first;
                L().next = second;
                L().single = false;
                result = true;
            } else if (first.frame != nullptr && L().reader.passStart() == 0 &&
                       L().reader.status() == VideoFrameReader::ReaderCompleted) {
                // Read from the start, the stream held one frame only: it
                // stays on screen for good rather than never showing.
                L().frame = first;
                L().next = VideoSample();
                L().next.time = kForever;
                L().single = true;
                result = true;
            } else {
                releaseVideoSample(first);
                releaseVideoSample(second);
            }
        }
    }
    if (L().reader.status() == VideoFrameReader::ReaderFailed) {
        mValid = false;
        HostPrintLogf(5, "Video reader status:%ld error: %s", L().reader.status(),
                      L().reader.error().c_str());
        return false;
    }
    return result;
}

bool VideoSourceProviderPrivate::seek(int64_t target) {
    int passes = 0;
    int64_t lastStart = -1;
    bool first = true;
    bool gaveUp = false;
    while (mValid && (first || !readNextFrame())) {
        if (!first && lastStart == 0) {
            // Nothing earlier to try: the stream cannot give a frame here.
            gaveUp = true;
            break;
        }
        first = false;
        L().reader.cancel();
        releaseVideoSample(L().frame);
        releaseVideoSample(L().next);
        L().single = false;
        ++passes;
        int64_t start = 0;
        if (passes <= kMaxEarlierPasses) {
            start = std::max<int64_t>(target - (passes + 1) * L().reader.frameStep(), 0);
        }
        lastStart = start;
        if (!L().reader.start(start)) {
            // readNextFrame reports the failure and clears mValid.
            continue;
        }
    }
    if (gaveUp || !mValid) {
        return false;
    }
    while (target >= L().next.time && readNextFrame()) {
    }
    return mValid;
}

bool VideoSourceProviderPrivate::readAt(int64_t target) {
    mLane->used = ++mUses;
    if (mLane->covers(target)) {
        return false;
    }
    // A lane already there (the clip shown at several times, each read by
    // a lane of its own), or frames kept from reading backwards.
    for (const std::unique_ptr<VideoReadLane>& lane : mLanes) {
        if (lane->covers(target)) {
            mLane = lane.get();
            mLane->used = mUses;
            return true;
        }
    }
    if (backCovers(target)) {
        return serveBack(target);
    }
    // The nearest lane less than a second before the time reads forward.
    VideoReadLane* ahead = nullptr;
    VideoReadLane* behind = nullptr;
    for (const std::unique_ptr<VideoReadLane>& lane : mLanes) {
        if (!lane->hasPair()) {
            continue;
        }
        const double gap = static_cast<double>(target - lane->next.time) / kTimescaleD;
        if (JwSecondsGEqualThan(gap, 0.0, true) && gap < 1.0 &&
            (ahead == nullptr || lane->next.time > ahead->next.time)) {
            ahead = lane.get();
        }
        const double back = static_cast<double>(lane->frame.time - target) / kTimescaleD;
        if (back > 0.0 && back <= kBackwardReach &&
            (behind == nullptr || lane->frame.time < behind->frame.time)) {
            behind = lane.get();
        }
    }
    if (ahead != nullptr) {
        mLane = ahead;
        mLane->used = mUses;
        while (target >= L().next.time && readNextFrame()) {
        }
        return true;
    }
    if (behind != nullptr) {
        // Read backwards: the key-frame interval is decoded once and its
        // frames served from what is kept.
        mLane = behind;
        mLane->used = mUses;
        if (fillBack(*mLane, target) && backCovers(target)) {
            return serveBack(target);
        }
        return seek(target);
    }
    mLane = &laneForSeek();
    mLane->used = mUses;
    return seek(target);
}

VideoReadLane& VideoSourceProviderPrivate::laneForSeek() {
    VideoReadLane* oldest = nullptr;
    for (const std::unique_ptr<VideoReadLane>& lane : mLanes) {
        if (!lane->hasPair()) {
            return *lane;
        }
        if (oldest == nullptr || lane->used < oldest->used) {
            oldest = lane.get();
        }
    }
    if (mLanes.size() < kMaxLanes) {
        auto lane = std::make_unique<VideoReadLane>();
        if (lane->reader.open(mFilePath)) {
            mLanes.push_back(std::move(lane));
            return *mLanes.back();
        }
    }
    return *oldest;
}

void VideoSourceProviderPrivate::dropBack() {
    for (VideoSample& sample : mBack) {
        releaseVideoSample(sample);
    }
    mBack.clear();
    mBackBytes = 0;
    mBackEnded = false;
    releaseVideoSample(mBackLane.frame);
    releaseVideoSample(mBackLane.next);
    mBackLane.single = false;
}

bool VideoSourceProviderPrivate::fillBack(VideoReadLane& lane, int64_t target) {
    const int64_t end = lane.frame.time;
    if (mLane == &mBackLane) {
        mLane = &lane;
    }
    dropBack();
    lane.reader.cancel();
    releaseVideoSample(lane.frame);
    releaseVideoSample(lane.next);
    lane.single = false;
    std::deque<VideoSample> run;
    lane.reader.keepPassedFrames(true);
    if (lane.reader.start(target)) {
        VideoSample first = lane.reader.copyNextSample();
        run = lane.reader.takePassedFrames();
        if (first.frame != nullptr) {
            run.push_back(first);
            while (run.back().time < end) {
                VideoSample sample = lane.reader.copyNextSample();
                if (sample.frame == nullptr) {
                    break;
                }
                run.push_back(sample);
            }
        }
    }
    lane.reader.keepPassedFrames(false);
    if (run.empty()) {
        lane.reader.cancel();
        return false;
    }
    const bool ended = run.back().time < end && lane.reader.status() == VideoFrameReader::ReaderCompleted;
    // The lane stands where it stood again: the frame it showed (the last
    // one decoded) and the reader's next one.
    if (!ended && run.back().frame != nullptr) {
        lane.frame = VideoSample{av_frame_clone(run.back().frame), run.back().time};
        lane.next = lane.reader.copyNextSample();
        if (lane.next.frame == nullptr && lane.reader.status() == VideoFrameReader::ReaderCompleted) {
            lane.next.time = kForever;
            lane.single = true;
        }
        if (!lane.hasPair()) {
            releaseVideoSample(lane.frame);
            releaseVideoSample(lane.next);
            lane.single = false;
        }
    }
    // Within the bound, the frames up to the one after the target, those
    // nearest it first: read backwards, those earlier are wanted next.
    size_t at = 0;
    while (at + 1 < run.size() && run[at + 1].time <= target) {
        ++at;
    }
    size_t hi = std::min(run.size(), at + 2);
    size_t lo = hi;
    int64_t bytes = 0;
    while (lo > 0 && (hi - lo < 2 || bytes + sampleBytes(run[lo - 1]) <= kBackBytes)) {
        bytes += sampleBytes(run[lo - 1]);
        --lo;
    }
    // What fits past the target is kept too.
    while (hi < run.size() && bytes + sampleBytes(run[hi]) <= kBackBytes) {
        bytes += sampleBytes(run[hi]);
        ++hi;
    }
    for (size_t i = 0; i < run.size(); ++i) {
        if (i < lo || i >= hi) {
            releaseVideoSample(run[i]);
        } else {
            mBack.push_back(run[i]);
        }
    }
    mBackBytes = bytes;
    mBackEnded = ended && hi == run.size();
    return true;
}

bool VideoSourceProviderPrivate::serveBack(int64_t target) {
    size_t at = 0;
    while (at + 1 < mBack.size() && mBack[at + 1].time <= target) {
        ++at;
    }
    VideoReadLane& lane = mBackLane;
    mLane = &lane;
    releaseVideoSample(lane.frame);
    releaseVideoSample(lane.next);
    lane.frame = VideoSample{av_frame_clone(mBack[at].frame), mBack[at].time};
    if (at + 1 < mBack.size()) {
        lane.next = VideoSample{av_frame_clone(mBack[at + 1].frame), mBack[at + 1].time};
        lane.single = false;
    } else {
        lane.next = VideoSample();
        lane.next.time = kForever;
        lane.single = true;
    }
    if (lane.frame.frame == nullptr || (!lane.single && lane.next.frame == nullptr)) {
        releaseVideoSample(lane.frame);
        releaseVideoSample(lane.next);
        lane.single = false;
        return false;
    }
    return true;
}

int64_t VideoSourceProviderPrivate::heldBytes() const {
    int64_t bytes = mBackBytes;
    for (const std::unique_ptr<VideoReadLane>& lane : mLanes) {
        bytes += lane->reader.decoderBytes();
    }
    return bytes;
}

bool VideoSourceProviderPrivate::convert(const AVFrame* frame, int width, int height, uint8_t* destination,
                                         AVPixelFormat format, bool bottomRowFirst) {
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) {
        return false;
    }
    Scaler& scaler = format == AV_PIX_FMT_BGRA ? mScalers[0] : mScalers[1];
    // Frames of another size than asked for are scaled, so a copy is always
    // exactly width x height, packed.
    if (!scaler.prepare(frame, width, height, format)) {
        return false;
    }
    // Untagged streams: BT.709 for HD sizes, BT.601 below.
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED) {
        space = frame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    }
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (space != scaler.mSpace || fullRange != scaler.mFullRange) {
        sws_setColorspaceDetails(scaler.mContext, sws_getCoefficients(space), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        scaler.mSpace = space;
        scaler.mFullRange = fullRange;
    }
    // swscale's vector code writes whole blocks, running past the end of a
    // line that is not a multiple of 64 bytes (and, with slice threads, into
    // the first line of the next slice). Such sizes convert into an aligned,
    // padded frame of the scaler's and are packed after.
    const int packedLine = width * 4;
    if (packedLine % 64 != 0) {
        AVFrame* aligned = scaler.alignedFrame(width, height, format);
        const int scaled =
            aligned != nullptr ? sws_scale_frame(scaler.mContext, aligned, frame) : AVERROR(EINVAL);
        throwIfNoMemory(scaled);
        if (scaled < 0) {
            return false;
        }
        for (int y = 0; y < height; ++y) {
            const int row = bottomRowFirst ? height - 1 - y : y;
            std::memcpy(destination + static_cast<size_t>(row) * packedLine,
                        aligned->data[0] + static_cast<size_t>(y) * aligned->linesize[0], packedLine);
        }
        return true;
    }
    AVFrame* target = av_frame_alloc();
    if (target == nullptr) {
        throw std::bad_alloc();
    }
    target->width = width;
    target->height = height;
    target->format = format;
    const size_t size = static_cast<size_t>(packedLine) * static_cast<size_t>(height);
    target->buf[0] = av_buffer_create(
        destination, size, [](void*, uint8_t*) {}, nullptr, 0);
    // Bottom row first: the first line written is the last one in memory.
    target->data[0] = bottomRowFirst ? destination + (size - static_cast<size_t>(packedLine)) : destination;
    target->linesize[0] = bottomRowFirst ? -packedLine : packedLine;
    const int scaled =
        target->buf[0] != nullptr ? sws_scale_frame(scaler.mContext, target, frame) : AVERROR(ENOMEM);
    av_frame_free(&target);
    throwIfNoMemory(scaled);
    return scaled >= 0;
}

bool VideoSourceProviderPrivate::uploadInto(unsigned int name, int* width, int* height) {
    const int w = mMetadata->mWidth;
    const int h = mMetadata->mHeight;
    if (L().frame.frame == nullptr || w <= 0 || h <= 0 || name == 0) {
        return false;
    }
    std::vector<uint8_t>& pixels = videoUploadBuffer();
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // GLES takes no BGRA into RGBA textures: texture uploads convert to RGBA.
    // Rows go the GL way up, so the texture is upright: a frame drawn to
    // the whole picture unchanged can then be copied as it is.
    if (!convert(L().frame.frame, w, h, pixels.data(), AV_PIX_FMT_RGBA, true)) {
        return false;
    }
    const bool allocate = *width != w || *height != h;
    const unsigned int error = MediaTexture::upload(name, w, h, pixels.data(), allocate);
    if (error != 0) {
        HostPrintLogf(5, "Error at video texture upload %d", static_cast<int>(error));
        *width = 0;
        *height = 0;
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

VideoSourceProvider::VideoSourceProvider(const std::string& path, void* glContext)
    : d(std::make_unique<VideoSourceProviderPrivate>()) {
    d->mFilePath = path;
    d->mGLContext = glContext;
    if (!d->open(*this, mMetadata)) {
        d->mValid = false;
        mMetadata.mHasVideo = false;
        mMetadata.mColorFormat = ColorFormatNone;
        HostPrintLogf(5, "no video track: %s", path.c_str());
    }
}

VideoSourceProvider::~VideoSourceProvider() = default;

bool VideoSourceProvider::isValid() {
    return d->mValid;
}

const std::string& VideoSourceProvider::getFilePath() {
    return d->mFilePath;
}

bool VideoSourceProvider::readNextFrame(RenderManager*) {
    return d->readNextFrame();
}

bool VideoSourceProvider::readFrame(RenderManager*, const TimeUnit& time) {
    if (!d->mValid) {
        return false;
    }
    double seconds = time.seconds();
    if (!std::isfinite(seconds)) {
        seconds = seconds > 0 ? mMetadata.mDuration : 0.0;
    }
    seconds = std::max(seconds, 0.0);
    // A stream of unknown duration is not clamped to 0 seconds.
    if (mMetadata.mDuration > 0.0) {
        seconds = std::min(seconds, mMetadata.mDuration);
    }
    seconds = std::min(seconds, kMaxSeconds);
    return d->readAt(static_cast<int64_t>(std::llround(seconds * kTimescaleD)));
}

int64_t VideoSourceProvider::heldBytes() const {
    return d->heldBytes();
}

int64_t VideoSourceProvider::heldBytesOf(BaseVideoSourceProvider* provider, int width, int height) {
    auto* clip = dynamic_cast<VideoSourceProvider*>(provider);
    const int64_t held = clip != nullptr ? clip->heldBytes() : 0;
    return held > 0 ? held : decoderBytes(width, height);
}

int VideoSourceProvider::laneCount() const {
    return static_cast<int>(d->mLanes.size());
}

bool VideoSourceProvider::updateTextureWithCurrentFrameData(RenderManager*, GLTexture* texture) {
    if (d->L().frame.frame == nullptr || texture == nullptr) {
        return false;
    }
    if (!d->mTexture) {
        d->mTexture = MediaTexture::create();
        if (!d->mTexture) {
            HostPrintLogf(5, "Error at video texture create %d",
                          static_cast<int>(Driver::GL()->glGetError()));
            return false;
        }
        d->mTextureWidth = 0;
        d->mTextureHeight = 0;
    }
    // One texture serves every frame, so a name once handed out stays alive
    // until the provider is destroyed; a failed upload answers false and
    // leaves the caller's texture as it was.
    if (!d->uploadInto(d->mTexture.get(), &d->mTextureWidth, &d->mTextureHeight)) {
        return false;
    }
    *texture = GLTexture(d->mTexture.get(), false);
    return true;
}

bool VideoSourceProvider::ownTexture() {
    return true;
}

unsigned char* VideoSourceProvider::getCurrentFrameData() {
    return copyCurrentFrame(mMetadata.mWidth, mMetadata.mHeight);
}

unsigned char* VideoSourceProvider::copyCurrentFrame(int width, int height) {
    if (d->L().frame.frame == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(size));
    if (pixels == nullptr) {
        return nullptr;
    }
    if (!d->convert(d->L().frame.frame, width, height, pixels, AV_PIX_FMT_BGRA)) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

bool VideoSourceProvider::copyCurrentFrameUpright(unsigned char* pixels) {
    return copyCurrentFrameUpright(pixels, mMetadata.mWidth, mMetadata.mHeight);
}

bool VideoSourceProvider::copyCurrentFrameUpright(unsigned char* pixels, int width, int height) {
    if (d->L().frame.frame == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // The same conversion as a texture upload's, so that a cached frame
    // shows exactly what the provider's own texture would.
    return d->convert(d->L().frame.frame, width, height, pixels, AV_PIX_FMT_RGBA, true);
}

TimeUnit VideoSourceProvider::getCurrentTimeStamp() {
    if (d->L().frame.frame == nullptr) {
        return TimeUnit(0LL, kTimescaleD);
    }
    return TimeUnit(static_cast<long long>(d->L().frame.time), kTimescaleD);
}

ColorFormat VideoSourceProvider::outputColorFormat() {
    return d->mValid ? ColorFormatRGBA : ColorFormatNone;
}

bool VideoSourceProvider::uploadCurrentFrameInto(unsigned int textureName, int* width, int* height) {
    if (width == nullptr || height == nullptr) {
        return false;
    }
    return d->uploadInto(textureName, width, height);
}

} // namespace Core
} // namespace Orvane
