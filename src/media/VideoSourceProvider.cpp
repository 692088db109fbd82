#include "media/VideoSourceProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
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

#include "foundation/FileManager.h"
#include "gpu/Driver.h"
#include "media/HostLog.h"
#include "media/MediaTexture.h"

namespace Orvane {
namespace Core {

namespace {

// Media times are whole microseconds in 64 bits: no 2147-second limit.
constexpr int64_t kTimescale = 1000000;
constexpr double kTimescaleD = 1000000.0;
constexpr AVRational kMicroseconds = {1, 1000000};
// The later frame of a one-frame video, or of the last frame of any video,
// never comes: that frame stays.
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
// Seek passes that each start one frame earlier before the last try from 0.
constexpr int kMaxEarlierPasses = 8;
// Latest time asked of a stream of unknown duration (some 285,000 years), so
// that microseconds and frame arithmetic stay inside 64 bits.
constexpr double kMaxSeconds = 9.0e12;

// Reader states, numbered as the status the failure line reports.
enum ReaderStatus : long {
    ReaderUnknown = 0,
    ReaderReading = 1,
    ReaderCompleted = 2,
    ReaderFailed = 3,
};

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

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
            return nullptr;
        }
        mAligned->width = width;
        mAligned->height = height;
        mAligned->format = format;
        if (av_frame_get_buffer(mAligned, 64) < 0) {
            av_frame_free(&mAligned);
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

struct Sample {
    AVFrame* frame = nullptr;
    int64_t time = 0;
};

void releaseSample(Sample& sample) {
    av_frame_free(&sample.frame);
    sample.time = 0;
}

} // namespace

class VideoSourceProviderPrivate {
public:
    ~VideoSourceProviderPrivate();

    bool open(BaseVideoSourceProvider& owner, VideoSourceMetadata& metadata);

    // The reader: a decoding pass over the video stream from a start time.
    bool startReader(int64_t start);
    void cancelReader();
    // The next frame of the reader in presentation order; an empty sample at
    // the end of the stream or when the reader failed.
    Sample copyNextSample();
    bool seekDemuxer(int64_t start);
    bool decodeOne(Sample& out);
    void failReader(const std::string& error);

    bool readNextFrame();
    bool seek(int64_t target);
    bool hasPair() const { return mFrameSample.frame != nullptr && (mNextSample.frame != nullptr || mSingleFrame); }

    bool convert(const AVFrame* frame, int width, int height, uint8_t* destination, AVPixelFormat format);
    bool uploadInto(unsigned int name, int* width, int* height);

    bool mValid = true;
    std::string mFilePath;
    unsigned int mTextureName = 0;
    int mTextureWidth = 0;
    int mTextureHeight = 0;
    void* mGLContext = nullptr;

    VideoSourceMetadata* mMetadata = nullptr;
    AVFormatContext* mFormat = nullptr;
    AVStream* mStream = nullptr;
    int mStreamIndex = -1;
    AVCodecContext* mDecoder = nullptr;
    AVPacket* mPacket = nullptr;
    AVFrame* mScratch = nullptr;
    // One scaler per output order (BGRA copies, RGBA texture uploads).
    Scaler mScalers[2];
    std::vector<uint8_t> mUploadBuffer;
    // Container start time, subtracted so that media time 0 is the start.
    int64_t mStartOffset = 0;
    // One frame at the metadata rate, in microseconds (a guess when unknown).
    int64_t mFrameStep = kTimescale / 30;

    // Reader state.
    bool mReaderActive = false;
    long mReaderStatus = ReaderUnknown;
    std::string mReaderError;
    int64_t mReaderStart = 0;
    bool mReaderPrimed = false;
    bool mDemuxAtStart = true;
    bool mDemuxEnded = false;
    bool mDecoderFlushed = false;
    bool mDecoderEnded = false;
    int64_t mLastDecodedTime = 0;
    std::deque<Sample> mQueued;

    // The two frames: mFrameSample is handed out, mNextSample ends it.
    Sample mFrameSample;
    Sample mNextSample;
    bool mSingleFrame = false;
};

VideoSourceProviderPrivate::~VideoSourceProviderPrivate() {
    cancelReader();
    releaseSample(mFrameSample);
    releaseSample(mNextSample);
    MediaTexture::destroy(mTextureName);
    av_frame_free(&mScratch);
    av_packet_free(&mPacket);
    avcodec_free_context(&mDecoder);
    avformat_close_input(&mFormat);
}

bool VideoSourceProviderPrivate::open(BaseVideoSourceProvider& owner, VideoSourceMetadata& metadata) {
    mMetadata = &metadata;
    if (!FileManager::isFile(mFilePath)) {
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit protocol keeps a ':' in the path from naming another one.
    const std::string url = "file:" + mFilePath;
    const int opened = avformat_open_input(&mFormat, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        mFormat = nullptr;
        return false;
    }
    if (avformat_find_stream_info(mFormat, nullptr) < 0) {
        return false;
    }
    int audioIndex = -1;
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        AVStream* stream = mFormat->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // Cover art is a picture, not a video track.
        if (type == AVMEDIA_TYPE_VIDEO && mStreamIndex < 0 && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            mStreamIndex = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) {
            audioIndex = static_cast<int>(i);
        }
    }
    metadata.mHasAudio = audioIndex >= 0;
    metadata.mHasVideo = mStreamIndex >= 0;
    if (mStreamIndex < 0) {
        return false;
    }
    mStream = mFormat->streams[mStreamIndex];
    // The demuxer skips every other stream.
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        if (static_cast<int>(i) != mStreamIndex) {
            mFormat->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    metadata.mColorFormat = owner.outputColorFormat();
    const AVCodecParameters* par = mStream->codecpar;
    metadata.mWidth = par->width;
    metadata.mHeight = par->height;
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format));
    metadata.mHasAlpha = pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    metadata.mDataRate = par->bit_rate;
    if (metadata.mDataRate <= 0 && audioIndex < 0 && mFormat->bit_rate > 0) {
        metadata.mDataRate = mFormat->bit_rate;
    }
    AVRational rate = mStream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = mStream->r_frame_rate;
    }
    if (rate.num > 0 && rate.den > 0) {
        metadata.mFrameRate = av_q2d(rate);
        mFrameStep = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), kMicroseconds));
    }
    mStartOffset = mFormat->start_time != AV_NOPTS_VALUE ? mFormat->start_time : 0;
    int64_t duration = 0;
    if (mFormat->duration != AV_NOPTS_VALUE && mFormat->duration > 0) {
        duration = mFormat->duration;
    } else if (mStream->duration != AV_NOPTS_VALUE && mStream->duration > 0) {
        duration = av_rescale_q(mStream->duration, mStream->time_base, kMicroseconds);
    }
    metadata.mDuration = static_cast<double>(duration) / kTimescaleD;
    metadata.mDurationTime = TimeUnit(static_cast<long long>(duration), kTimescaleD);
    // Rotation from the display matrix's first two coefficients (16.16 fixed
    // point): +90 for b = 1, a = 0.
    size_t matrixSize = 0;
    const uint8_t* matrixData = av_stream_get_side_data(mStream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrixData != nullptr && matrixSize >= 9 * sizeof(int32_t)) {
        const int32_t* matrix = reinterpret_cast<const int32_t*>(matrixData);
        const float a = static_cast<float>(matrix[0]) / 65536.0f;
        const float b = static_cast<float>(matrix[1]) / 65536.0f;
        metadata.mRotation = static_cast<double>(std::atan2(b, a) * 57.29578f);
    }
    return true;
}

void VideoSourceProviderPrivate::failReader(const std::string& error) {
    mReaderStatus = ReaderFailed;
    mReaderError = error;
}

void VideoSourceProviderPrivate::cancelReader() {
    for (Sample& sample : mQueued) {
        releaseSample(sample);
    }
    mQueued.clear();
    mReaderActive = false;
    mReaderPrimed = false;
}

bool VideoSourceProviderPrivate::seekDemuxer(int64_t start) {
    if (start == 0 && mDemuxAtStart) {
        return true;
    }
    mDemuxAtStart = false;
    const int64_t ts = av_rescale_q(start + mStartOffset, kMicroseconds, mStream->time_base);
    if (av_seek_frame(mFormat, mStreamIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        return true;
    }
    // Streams without an index: back to the beginning, then decode forward.
    if (avformat_seek_file(mFormat, -1, std::numeric_limits<int64_t>::min(), mStartOffset, mStartOffset, 0) >= 0) {
        return true;
    }
    const int result = av_seek_frame(mFormat, -1, 0, AVSEEK_FLAG_BYTE);
    if (result < 0) {
        failReader("cannot seek: " + errorText(result));
        return false;
    }
    return true;
}

bool VideoSourceProviderPrivate::startReader(int64_t start) {
    cancelReader();
    mReaderActive = true;
    mReaderStatus = ReaderReading;
    mReaderError.clear();
    mReaderStart = std::max<int64_t>(start, 0);
    mDemuxEnded = false;
    mDecoderFlushed = false;
    mDecoderEnded = false;
    mLastDecodedTime = mReaderStart;
    if (mDecoder == nullptr) {
        const AVCodec* codec = avcodec_find_decoder(mStream->codecpar->codec_id);
        if (codec == nullptr) {
            failReader("no decoder for " + std::string(avcodec_get_name(mStream->codecpar->codec_id)));
            return false;
        }
        mDecoder = avcodec_alloc_context3(codec);
        mPacket = av_packet_alloc();
        mScratch = av_frame_alloc();
        if (mDecoder == nullptr || mPacket == nullptr || mScratch == nullptr) {
            failReader(errorText(AVERROR(ENOMEM)));
            return false;
        }
        int result = avcodec_parameters_to_context(mDecoder, mStream->codecpar);
        if (result >= 0) {
            mDecoder->pkt_timebase = mStream->time_base;
            mDecoder->thread_count = 0;
            result = avcodec_open2(mDecoder, codec, nullptr);
        }
        if (result < 0) {
            avcodec_free_context(&mDecoder);
            failReader(errorText(result));
            return false;
        }
    } else {
        avcodec_flush_buffers(mDecoder);
    }
    return seekDemuxer(mReaderStart);
}

bool VideoSourceProviderPrivate::decodeOne(Sample& out) {
    while (mReaderStatus != ReaderFailed && !mDecoderEnded) {
        const int received = avcodec_receive_frame(mDecoder, mScratch);
        if (received == 0) {
            int64_t ts = mScratch->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) {
                ts = mScratch->pts;
            }
            int64_t time;
            if (ts == AV_NOPTS_VALUE) {
                time = mLastDecodedTime + mFrameStep;
            } else {
                time = av_rescale_q(ts, mStream->time_base, kMicroseconds) - mStartOffset;
            }
            mLastDecodedTime = time;
            out.frame = av_frame_alloc();
            if (out.frame == nullptr) {
                av_frame_unref(mScratch);
                failReader(errorText(AVERROR(ENOMEM)));
                return false;
            }
            av_frame_move_ref(out.frame, mScratch);
            out.time = time;
            return true;
        }
        if (received == AVERROR_EOF) {
            mDecoderEnded = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            failReader(errorText(received));
            return false;
        }
        if (mDemuxEnded) {
            if (mDecoderFlushed) {
                mDecoderEnded = true;
                break;
            }
            mDecoderFlushed = true;
            avcodec_send_packet(mDecoder, nullptr);
            continue;
        }
        const int read = av_read_frame(mFormat, mPacket);
        mDemuxAtStart = false;
        if (read < 0) {
            // End of file, or a truncated or damaged file: what was read so
            // far is still delivered.
            mDemuxEnded = true;
            continue;
        }
        if (mPacket->stream_index == mStreamIndex) {
            // A damaged packet is skipped; the decoder conceals what it can.
            avcodec_send_packet(mDecoder, mPacket);
        }
        av_packet_unref(mPacket);
    }
    if (mReaderStatus == ReaderReading) {
        mReaderStatus = ReaderCompleted;
    }
    return false;
}

Sample VideoSourceProviderPrivate::copyNextSample() {
    Sample sample;
    if (!mReaderActive || mReaderStatus == ReaderFailed) {
        return sample;
    }
    if (!mReaderPrimed) {
        // The first frame delivered is the one on screen at the start time
        // (or the first frame when the start lies before it).
        mReaderPrimed = true;
        Sample candidate;
        Sample decoded;
        bool retried = false;
        while (decodeOne(decoded)) {
            if (decoded.time <= mReaderStart) {
                releaseSample(candidate);
                candidate = decoded;
                decoded = Sample();
                continue;
            }
            if (candidate.frame == nullptr && !retried && mReaderStart > 0 && !mDemuxAtStart) {
                // The seek landed after the start: read from the beginning.
                retried = true;
                releaseSample(decoded);
                avcodec_flush_buffers(mDecoder);
                mDemuxEnded = false;
                mDecoderFlushed = false;
                mDecoderEnded = false;
                mReaderStatus = ReaderReading;
                if (avformat_seek_file(mFormat, -1, std::numeric_limits<int64_t>::min(), mStartOffset, mStartOffset,
                                       0) < 0) {
                    break;
                }
                continue;
            }
            break;
        }
        if (candidate.frame != nullptr) {
            mQueued.push_back(candidate);
        }
        if (decoded.frame != nullptr) {
            mQueued.push_back(decoded);
        }
    }
    if (!mQueued.empty()) {
        sample = mQueued.front();
        mQueued.pop_front();
        return sample;
    }
    decodeOne(sample);
    return sample;
}

bool VideoSourceProviderPrivate::readNextFrame() {
    if (!mValid) {
        return false;
    }
    if (!mReaderActive) {
        startReader(0);
    }
    bool result = false;
    if (mReaderStatus != ReaderFailed) {
        if (mFrameSample.frame != nullptr) {
            Sample next = copyNextSample();
            if (next.frame != nullptr) {
                releaseSample(mFrameSample);
                mFrameSample = mNextSample;
                mNextSample = next;
                mSingleFrame = false;
                result = true;
            } else if (mNextSample.frame != nullptr && mReaderStatus == ReaderCompleted) {
                // The end of the stream: the last frame is shown from its own
                // time on, not left as the bound of the one before it.
                releaseSample(mFrameSample);
                mFrameSample = mNextSample;
                mNextSample = Sample();
                mNextSample.time = kForever;
                mSingleFrame = true;
                result = true;
            }
        } else {
            Sample first = copyNextSample();
            Sample second = first.frame != nullptr ? copyNextSample() : Sample();
            if (first.frame != nullptr && second.frame != nullptr) {
                mFrameSample = first;
                mNextSample = second;
                mSingleFrame = false;
                result = true;
            } else if (first.frame != nullptr && mReaderStart == 0 && mReaderStatus == ReaderCompleted) {
                // Read from the start, the stream held one frame only: it
                // stays on screen for good rather than never showing.
                mFrameSample = first;
                mNextSample = Sample();
                mNextSample.time = kForever;
                mSingleFrame = true;
                result = true;
            } else {
                releaseSample(first);
                releaseSample(second);
            }
        }
    }
    if (mReaderStatus == ReaderFailed) {
        mValid = false;
        HostPrintLogf(5, "Video reader status:%ld error: %s", mReaderStatus, mReaderError.c_str());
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
        cancelReader();
        releaseSample(mFrameSample);
        releaseSample(mNextSample);
        mSingleFrame = false;
        ++passes;
        int64_t start = 0;
        if (passes <= kMaxEarlierPasses) {
            start = std::max<int64_t>(target - (passes + 1) * mFrameStep, 0);
        }
        lastStart = start;
        if (!startReader(start)) {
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
                                         AVPixelFormat format) {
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
        if (aligned == nullptr || sws_scale_frame(scaler.mContext, aligned, frame) < 0) {
            return false;
        }
        for (int y = 0; y < height; ++y) {
            std::memcpy(destination + static_cast<size_t>(y) * packedLine,
                        aligned->data[0] + static_cast<size_t>(y) * aligned->linesize[0], packedLine);
        }
        return true;
    }
    AVFrame* target = av_frame_alloc();
    if (target == nullptr) {
        return false;
    }
    target->width = width;
    target->height = height;
    target->format = format;
    const size_t size = static_cast<size_t>(packedLine) * static_cast<size_t>(height);
    target->buf[0] = av_buffer_create(destination, size, [](void*, uint8_t*) {}, nullptr, 0);
    target->data[0] = destination;
    target->linesize[0] = packedLine;
    const bool ok = target->buf[0] != nullptr && sws_scale_frame(scaler.mContext, target, frame) >= 0;
    av_frame_free(&target);
    return ok;
}

bool VideoSourceProviderPrivate::uploadInto(unsigned int name, int* width, int* height) {
    const int w = mMetadata->mWidth;
    const int h = mMetadata->mHeight;
    if (mFrameSample.frame == nullptr || w <= 0 || h <= 0 || name == 0) {
        return false;
    }
    mUploadBuffer.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // GLES takes no BGRA into RGBA textures: texture uploads convert to RGBA.
    if (!convert(mFrameSample.frame, w, h, mUploadBuffer.data(), AV_PIX_FMT_RGBA)) {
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
    : d(new VideoSourceProviderPrivate()) {
    d->mFilePath = path;
    d->mGLContext = glContext;
    if (!d->open(*this, mMetadata)) {
        d->mValid = false;
        mMetadata.mHasVideo = false;
        mMetadata.mColorFormat = ColorFormatNone;
        HostPrintLogf(5, "no video track: %s", path.c_str());
    }
}

VideoSourceProvider::~VideoSourceProvider() {
    delete d;
}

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
    if (d->mTextureName == 0) {
        d->mTextureName = MediaTexture::create();
        if (d->mTextureName == 0) {
            HostPrintLogf(5, "Error at video texture create %d", static_cast<int>(Driver::GL()->glGetError()));
            return false;
        }
        d->mTextureWidth = 0;
        d->mTextureHeight = 0;
    }
    // One texture serves every frame, so a name once handed out stays alive
    // until the provider is destroyed; a failed upload answers false and
    // leaves the caller's texture as it was.
    if (!d->uploadInto(d->mTextureName, &d->mTextureWidth, &d->mTextureHeight)) {
        return false;
    }
    *texture = GLTexture(d->mTextureName, true);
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
