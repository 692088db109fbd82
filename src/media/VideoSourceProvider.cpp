#include "media/VideoSourceProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/cpu.h>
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

class VideoSourceProviderPrivate {
public:
    ~VideoSourceProviderPrivate();

    bool open(BaseVideoSourceProvider& owner, VideoSourceMetadata& metadata);

    bool readNextFrame();
    bool seek(int64_t target);
    bool hasPair() const { return mFrameSample.frame != nullptr && (mNextSample.frame != nullptr || mSingleFrame); }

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
    VideoFrameReader mReader;
    // One scaler per output order (BGRA copies, RGBA texture uploads).
    Scaler mScalers[2];
    std::vector<uint8_t> mUploadBuffer;
    // The two frames: mFrameSample is handed out, mNextSample ends it.
    VideoSample mFrameSample;
    VideoSample mNextSample;
    bool mSingleFrame = false;
};

VideoSourceProviderPrivate::~VideoSourceProviderPrivate() {
    mReader.cancel();
    releaseVideoSample(mFrameSample);
    releaseVideoSample(mNextSample);
}

bool VideoSourceProviderPrivate::open(BaseVideoSourceProvider& owner, VideoSourceMetadata& metadata) {
    mMetadata = &metadata;
    const bool opened = mReader.open(mFilePath);
    metadata.mHasAudio = mReader.hasAudio();
    metadata.mHasVideo = mReader.hasVideo();
    if (!opened) {
        return false;
    }
    AVFormatContext* format = mReader.format();
    AVStream* stream = mReader.stream();
    metadata.mColorFormat = owner.outputColorFormat();
    const AVCodecParameters* par = stream->codecpar;
    metadata.mWidth = par->width;
    metadata.mHeight = par->height;
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format));
    metadata.mHasAlpha = (pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0) ||
                         VideoFrameReader::decodesAlpha(stream);
    metadata.mDataRate = par->bit_rate;
    if (metadata.mDataRate <= 0 && !mReader.hasAudio() && format->bit_rate > 0) {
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
    if (!mReader.isActive()) {
        mReader.start(0);
    }
    bool result = false;
    if (mReader.status() != VideoFrameReader::ReaderFailed) {
        if (mFrameSample.frame != nullptr) {
            VideoSample next = mReader.copyNextSample();
            if (next.frame != nullptr) {
                releaseVideoSample(mFrameSample);
                mFrameSample = mNextSample;
                mNextSample = next;
                mSingleFrame = false;
                result = true;
            } else if (mNextSample.frame != nullptr && mReader.status() == VideoFrameReader::ReaderCompleted) {
                // The end of the stream: the last frame is shown from its own
                // time on, not left as the bound of the one before it.
                releaseVideoSample(mFrameSample);
                mFrameSample = mNextSample;
                mNextSample = VideoSample();
                mNextSample.time = kForever;
                mSingleFrame = true;
                result = true;
            }
        } else {
            VideoSample first = mReader.copyNextSample();
            VideoSample second = first.frame != nullptr ? mReader.copyNextSample() : VideoSample();
            if (first.frame != nullptr && second.frame != nullptr) {
                mFrameSample = first;
                mNextSample = second;
                mSingleFrame = false;
                result = true;
            } else if (first.frame != nullptr && mReader.passStart() == 0 && mReader.status() == VideoFrameReader::ReaderCompleted) {
                // Read from the start, the stream held one frame only: it
                // stays on screen for good rather than never showing.
                mFrameSample = first;
                mNextSample = VideoSample();
                mNextSample.time = kForever;
                mSingleFrame = true;
                result = true;
            } else {
                releaseVideoSample(first);
                releaseVideoSample(second);
            }
        }
    }
    if (mReader.status() == VideoFrameReader::ReaderFailed) {
        mValid = false;
        HostPrintLogf(5, "Video reader status:%ld error: %s", mReader.status(), mReader.error().c_str());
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
        mReader.cancel();
        releaseVideoSample(mFrameSample);
        releaseVideoSample(mNextSample);
        mSingleFrame = false;
        ++passes;
        int64_t start = 0;
        if (passes <= kMaxEarlierPasses) {
            start = std::max<int64_t>(target - (passes + 1) * mReader.frameStep(), 0);
        }
        lastStart = start;
        if (!mReader.start(start)) {
            // readNextFrame reports the failure and clears mValid.
            continue;
        }
    }
    if (gaveUp || !mValid) {
        return false;
    }
    while (target >= mNextSample.time && readNextFrame()) {
    }
    return mValid;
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
    target->buf[0] = av_buffer_create(destination, size, [](void*, uint8_t*) {}, nullptr, 0);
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
    if (mFrameSample.frame == nullptr || w <= 0 || h <= 0 || name == 0) {
        return false;
    }
    mUploadBuffer.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // GLES takes no BGRA into RGBA textures: texture uploads convert to RGBA.
    // Rows go the GL way up, so the texture is upright: a frame drawn to
    // the whole picture unchanged can then be copied as it is.
    if (!convert(mFrameSample.frame, w, h, mUploadBuffer.data(), AV_PIX_FMT_RGBA, true)) {
        return false;
    }
    const bool allocate = *width != w || *height != h;
    const unsigned int error = MediaTexture::upload(name, w, h, mUploadBuffer.data(), allocate);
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
    const int64_t target = static_cast<int64_t>(std::llround(seconds * kTimescaleD));
    if (d->hasPair() && d->mFrameSample.time <= target && target < d->mNextSample.time) {
        return false;
    }
    if (d->hasPair()) {
        const double ahead = static_cast<double>(target - d->mNextSample.time) / kTimescaleD;
        if (JwSecondsGEqualThan(ahead, 0.0, true) && ahead < 1.0) {
            while (target >= d->mNextSample.time && d->readNextFrame()) {
            }
            return true;
        }
    }
    return d->seek(target);
}

bool VideoSourceProvider::updateTextureWithCurrentFrameData(RenderManager*, GLTexture* texture) {
    if (d->mFrameSample.frame == nullptr || texture == nullptr) {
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
    if (d->mFrameSample.frame == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(size));
    if (pixels == nullptr) {
        return nullptr;
    }
    if (!d->convert(d->mFrameSample.frame, width, height, pixels, AV_PIX_FMT_BGRA)) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

bool VideoSourceProvider::copyCurrentFrameUpright(unsigned char* pixels) {
    return copyCurrentFrameUpright(pixels, mMetadata.mWidth, mMetadata.mHeight);
}

bool VideoSourceProvider::copyCurrentFrameUpright(unsigned char* pixels, int width, int height) {
    if (d->mFrameSample.frame == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // The same conversion as a texture upload's, so that a cached frame
    // shows exactly what the provider's own texture would.
    return d->convert(d->mFrameSample.frame, width, height, pixels, AV_PIX_FMT_RGBA, true);
}

TimeUnit VideoSourceProvider::getCurrentTimeStamp() {
    if (d->mFrameSample.frame == nullptr) {
        return TimeUnit(0LL, kTimescaleD);
    }
    return TimeUnit(static_cast<long long>(d->mFrameSample.time), kTimescaleD);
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
