/*
 * Demuxes a file with libavformat and decodes its first video stream with libavcodec into frames
 * stamped in microseconds from the container's start. open() must succeed before start(), which
 * opens the decoder when there is none yet, flushes it otherwise, and then seeks. copyNextSample()
 * pulls frames through decodeOne() until it returns an empty sample, and whoever receives a sample
 * owns its frame. Process-wide atomics hold the count of open decoders, which limits the threads
 * of the next one, and the switch that lets an undecoded file be parked for another reader.
 */
#include "media/VideoFrameReader.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
}

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoMemory.h"
#include "media/ClipEndWarning.h"
#include "media/ProbedInputs.h"
#include "media/SampleCountCheck.h"

namespace Orvane {
namespace Core {

namespace {

// Start times come in and frame times go out in this unit; av_rescale_q converts between it and
// the stream's own time base.
constexpr AVRational kReaderMicroseconds = {1, 1000000};

// Read when a decoder opens, so a change leaves the thread counts of decoders already open as they
// are.
std::atomic<long long> gPixelsPerDecoderThread{0};
std::atomic<bool> gKeepProbedFiles{false};

std::atomic<int> gOpenDecoders{0};
std::atomic<long long> gDecodes{0};
std::atomic<long long> gDecodersOpened{0};

// 0 lets FFmpeg choose. Decoders opened beside others share the cores: each
// takes at most its part of them, so that many clips playing at once cost
// about as many single-threaded decoders (each frame thread holds a decoder
// state and a picture in flight).
int decoderThreads(const AVCodecParameters* par) {
    const long long perThread = gPixelsPerDecoderThread.load(std::memory_order_relaxed);
    const long long cores = std::max(1, av_cpu_count());
    // The decoder being opened is not counted yet, hence the + 1 in the divisor below.
    const long long others = std::max(0, gOpenDecoders.load(std::memory_order_relaxed));
    // With 8 cores and 2 other decoders open, 9 / 3 gives 3 threads. With 20 others the division
    // gives 0, which is raised to 1 because 0 would hand the choice back to FFmpeg.
    const long long share = std::max(1LL, (cores + 1) / (others + 1));
    if (perThread <= 0) {
        return others == 0 ? 0 : static_cast<int>(share);
    }
    const long long pixels = static_cast<long long>(std::max(par->width, 1)) * std::max(par->height, 1);
    // Rounds up: 1920x1080 is 2073600 pixels, so at 1000000 pixels per thread 3 threads are
    // wanted. The core count and the share can only lower that.
    const long long wanted = (pixels + perThread - 1) / perThread;
    return static_cast<int>(std::max(1LL, std::min({wanted, cores + 1, share})));
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Whether a WebM track keeps an alpha channel beside the picture ("alpha_mode"
// 1), which a decoder reads or drops.
bool hasAlphaTrack(const AVStream* stream) {
    // Without AV_DICT_MATCH_CASE the key is found in any letter case, while the value has to be
    // exactly "1".
    const AVDictionaryEntry* mode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
    return mode != nullptr && std::string(mode->value) == "1";
}

// The decoder that reads a VP8 or VP9 track's alpha channel: only libvpx's
// decoders do. Null for other streams, or when FFmpeg lacks it.
const AVCodec* alphaDecoder(const AVStream* stream) {
    if (!hasAlphaTrack(stream)) {
        return nullptr;
    }
    const AVCodecID id = stream->codecpar->codec_id;
    if (id == AV_CODEC_ID_VP9) {
        return avcodec_find_decoder_by_name("libvpx-vp9");
    }
    if (id == AV_CODEC_ID_VP8) {
        return avcodec_find_decoder_by_name("libvpx");
    }
    return nullptr;
}

} // namespace

// Uses the same lookup as start(), so the answer agrees with the decoder a pass will open. A null
// stream gives false.
bool VideoFrameReader::decodesAlpha(const AVStream* stream) {
    return stream != nullptr && alphaDecoder(stream) != nullptr;
}

// av_frame_free nulls the pointer, so releasing an empty sample or the same one twice does
// nothing. Copies of a sample share one frame, so only one of the copies may be released.
void releaseVideoSample(VideoSample& sample) {
    av_frame_free(&sample.frame);
    sample.time = 0;
}

VideoFrameReader::~VideoFrameReader() {
    cancel();
    // Opened only to be described: the next reader of the file starts where
    // this one stands.
    if (mFormat != nullptr && mStream != nullptr && mDecoder == nullptr && mDemuxAtStart &&
        mIdentity.valid() && gKeepProbedFiles.load(std::memory_order_relaxed)) {
        ProbedInputs::park(mPath, mIdentity, mFormat);
        // The parked context now belongs to ProbedInputs; without this the close below would free
        // it under the next reader.
        mFormat = nullptr;
    }
    av_frame_free(&mScratch);
    av_packet_free(&mPacket);
    if (mDecoder != nullptr) {
        gOpenDecoders.fetch_sub(1, std::memory_order_relaxed);
    }
    avcodec_free_context(&mDecoder);
    avformat_close_input(&mFormat);
}

int VideoFrameReader::openDecoders() {
    return gOpenDecoders.load(std::memory_order_relaxed);
}

long long VideoFrameReader::decodeCount() {
    return gDecodes.load(std::memory_order_relaxed);
}

long long VideoFrameReader::openedCount() {
    return gDecodersOpened.load(std::memory_order_relaxed);
}

// Width is rounded up to a multiple of 64 and height to a multiple of 32: 1920x1080 counts as
// 1920x1088, which makes 3133440 bytes. Negative sizes count as 0.
int64_t VideoFrameReader::pictureBytes(int width, int height) {
    // 4:2:0 at 8 bits, the lines padded as decoders pad them.
    const int64_t w = (std::max(width, 0) + 63) / 64 * 64;
    const int64_t h = (std::max(height, 0) + 31) / 32 * 32;
    return w * h * 3 / 2;
}

int64_t VideoFrameReader::decoderBytes() const {
    if (mStream == nullptr || mDecoder == nullptr) {
        return 0;
    }
    const AVCodecParameters* par = mStream->codecpar;
    int64_t picture = pictureBytes(par->width, par->height);
    // A known pixel format gives the real size for its depth and chroma layout, at the same
    // padding. If the format is unknown or FFmpeg reports an error, the 8-bit 4:2:0 estimate
    // stands.
    if (par->format >= 0) {
        const int size =
            av_image_get_buffer_size(static_cast<AVPixelFormat>(par->format), (par->width + 63) / 64 * 64,
                                     (par->height + 31) / 32 * 32, 1);
        picture = size > 0 ? size : picture;
    }
    // The reference pictures, those held back for reordering, one in flight
    // per frame thread, the one being decoded and the two handed out.
    const int64_t pictures = std::max(mDecoder->refs, 1) + std::max(mDecoder->has_b_frames, 0) +
                             std::max(mDecoder->thread_count, 1) + 3;
    // With 4 references, 2 reordered pictures and 3 threads this is 4 + 2 + 3 + 3 = 12 pictures,
    // or 37601280 bytes for 1920x1080 at 8-bit 4:2:0.
    return picture * pictures;
}

void VideoFrameReader::setPixelsPerDecoderThread(long long pixels) {
    gPixelsPerDecoderThread.store(std::max(0LL, pixels), std::memory_order_relaxed);
}

// The swap leaves mPassed empty and makes the caller owner of the frames. Those not taken are
// freed by the next start(), by cancel() or by the destructor.
std::deque<VideoSample> VideoFrameReader::takePassedFrames() {
    std::deque<VideoSample> passed;
    passed.swap(mPassed);
    return passed;
}

void VideoFrameReader::setKeepProbedFiles(bool keep) {
    gKeepProbedFiles.store(keep, std::memory_order_relaxed);
    if (!keep) {
        ProbedInputs::clear();
    }
}

AVFormatContext* VideoFrameReader::openFile(const std::string& path) {
    AVFormatContext* format = openInput(path);
    // Packets read while probing are buffered in the context, so the first av_read_frame still
    // returns the start of the file. mDemuxAtStart relies on this.
    const int found = format != nullptr ? avformat_find_stream_info(format, nullptr) : 0;
    if (found < 0) {
        // Closed before the memory check can throw, so the context does not leak. The call also
        // nulls format, which makes the return below null.
        avformat_close_input(&format);
        throwIfNoMemory(found);
    }
    return format;
}

AVFormatContext* VideoFrameReader::openInput(const std::string& path) {
    if (!FileManager::isFile(path) || !declaredSamplesFitFile(path)) {
        return nullptr;
    }
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // Inputs that a demuxer opens in turn, such as the segments named by a playlist, inherit this
    // list.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit protocol keeps a ':' in the path from naming another one.
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    // avformat_open_input leaves the entries it did not use in the dictionary, so it is freed on
    // success and failure alike, ahead of a possible throw.
    av_dict_free(&options);
    throwIfNoMemory(opened);
    return opened < 0 ? nullptr : format;
}

// Meant to be called once per reader: it does not close an earlier context or reset mStreamIndex.
bool VideoFrameReader::open(const std::string& path) {
    mPath = path;
    if (!gKeepProbedFiles.load(std::memory_order_relaxed)) {
        mFormat = openFile(path);
    } else if ((mFormat = ProbedInputs::take(path)) != nullptr) {
        // Identified again so that this reader, too, can park the file if it closes before
        // decoding.
        mIdentity = ProbedInputs::identify(path);
    } else {
        // Kept for the next reader only when the file did not change while
        // it was read.
        const ProbedInputs::Identity before = ProbedInputs::identify(path);
        mFormat = openFile(path);
        // When the two identities differ, mIdentity stays invalid and the destructor closes the
        // file instead of parking it.
        if (mFormat != nullptr && before == ProbedInputs::identify(path)) {
            mIdentity = before;
        }
    }
    if (mFormat == nullptr) {
        return false;
    }
    int audioIndex = -1;
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        AVStream* stream = mFormat->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // Cover art is a picture, not a video track.
        if (type == AVMEDIA_TYPE_VIDEO && mStreamIndex < 0 &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            mStreamIndex = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) {
            audioIndex = static_cast<int>(i);
        }
    }
    // Set before the early return, so that hasAudio() is right for a file that has sound but no
    // picture.
    mHasAudio = audioIndex >= 0;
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
    AVRational rate = mStream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = mStream->r_frame_rate;
    }
    if (rate.num > 0 && rate.den > 0) {
        // A rate of 30000/1001 gives a step of 33367 microseconds. The floor of 1 keeps the step
        // from rounding to 0 at extreme rates, and with no usable rate the default of 33333
        // remains.
        mFrameStep = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), kReaderMicroseconds));
    }
    // The container's start time is already in microseconds (AV_TIME_BASE), unlike stream times,
    // so it needs no rescaling.
    mStartOffset = mFormat->start_time != AV_NOPTS_VALUE ? mFormat->start_time : 0;
    return true;
}

// A failed status stops decodeOne() and makes copyNextSample() return empty samples until start()
// resets it.
void VideoFrameReader::fail(const std::string& error) {
    mReaderStatus = ReaderFailed;
    mReaderError = error;
}

// Frees the frames not yet handed out and ends the pass. The file and decoder stay open for the
// next start(), and the status and error texts remain readable.
void VideoFrameReader::cancel() {
    for (VideoSample& sample : mQueued) {
        releaseVideoSample(sample);
    }
    mQueued.clear();
    for (VideoSample& sample : mPassed) {
        releaseVideoSample(sample);
    }
    mPassed.clear();
    mReaderActive = false;
    mReaderPrimed = false;
}

bool VideoFrameReader::seekDemuxer(int64_t start) {
    // Nothing has been read yet, so the demuxer already stands at the first packet. This also lets
    // a first pass from 0 run on input that cannot seek.
    if (start == 0 && mDemuxAtStart) {
        return true;
    }
    // Cleared before trying, since even a failed seek may have moved the demuxer.
    mDemuxAtStart = false;
    // The container's start is added back here and subtracted again in decodeOne(). With an offset
    // of 1400000, a start of 2000000 becomes 3400000 microseconds, or 306000 in a 1/90000 time
    // base. The backward flag asks for a keyframe at or before it, so that copyNextSample() can
    // decode up to the start.
    const int64_t ts = av_rescale_q(start + mStartOffset, kReaderMicroseconds, mStream->time_base);
    if (av_seek_frame(mFormat, mStreamIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        return true;
    }
    // Streams without an index: back to the beginning, then decode forward.
    if (avformat_seek_file(mFormat, -1, std::numeric_limits<int64_t>::min(), mStartOffset, mStartOffset, 0) >=
        0) {
        return true;
    }
    // Last resort for input that cannot seek by time: byte position 0. Only a failure here fails
    // the pass.
    const int result = av_seek_frame(mFormat, -1, 0, AVSEEK_FLAG_BYTE);
    if (result < 0) {
        fail("cannot seek: " + errorText(result));
        return false;
    }
    return true;
}

// Needs an open() that returned true, as it uses mStream and mFormat. The state of the previous
// pass is reset first, so a reader whose pass failed can be started again.
bool VideoFrameReader::start(int64_t start) {
    cancel();
    mReaderActive = true;
    mReaderStatus = ReaderReading;
    mReaderError.clear();
    mReadError.clear();
    mReaderStart = std::max<int64_t>(start, 0);
    mDemuxEnded = false;
    mDecoderFlushed = false;
    mDecoderEnded = false;
    mLastDecodedTime = mReaderStart;
    mDecodedInPass = false;
    if (mDecoder == nullptr) {
        const AVCodec* codec = alphaDecoder(mStream);
        if (codec == nullptr) {
            if (hasAlphaTrack(mStream)) {
                JWLogWarn("Video %s: no decoder reads its alpha channel; it is drawn opaque", mPath.c_str());
            }
            codec = avcodec_find_decoder(mStream->codecpar->codec_id);
        }
        if (codec == nullptr) {
            fail("no decoder for " + std::string(avcodec_get_name(mStream->codecpar->codec_id)));
            return false;
        }
        mDecoder = avcodec_alloc_context3(codec);
        mPacket = av_packet_alloc();
        mScratch = av_frame_alloc();
        if (mDecoder == nullptr || mPacket == nullptr || mScratch == nullptr) {
            throw std::bad_alloc();
        }
        int result = avcodec_parameters_to_context(mDecoder, mStream->codecpar);
        if (result >= 0) {
            mDecoder->pkt_timebase = mStream->time_base;
            // The thread count and the packet time base have to be set before avcodec_open2, which
            // sets up the decoder from them.
            mDecoder->thread_count = decoderThreads(mStream->codecpar);
            result = avcodec_open2(mDecoder, codec, nullptr);
        }
        if (result < 0) {
            // Leaves mDecoder null, so the destructor does not subtract a decoder that was never
            // added to gOpenDecoders.
            avcodec_free_context(&mDecoder);
            throwIfNoMemory(result);
            fail(errorText(result));
            return false;
        }
        gOpenDecoders.fetch_add(1, std::memory_order_relaxed);
        gDecodersOpened.fetch_add(1, std::memory_order_relaxed);
    } else {
        // Drops the pictures and references of the previous pass. A decoder drained to its end
        // accepts packets again only after this.
        avcodec_flush_buffers(mDecoder);
    }
    return seekDemuxer(mReaderStart);
}

// Returns true with one new frame in out, or false with out untouched once the pass has ended or
// failed.
bool VideoFrameReader::decodeOne(VideoSample& out) {
    while (mReaderStatus != ReaderFailed && !mDecoderEnded) {
        // Receiving comes before reading because one packet may yield several frames; new data is
        // read only once the decoder answers EAGAIN.
        const int received = avcodec_receive_frame(mDecoder, mScratch);
        if (received == 0) {
            int64_t ts = mScratch->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) {
                ts = mScratch->pts;
            }
            int64_t time;
            if (ts == AV_NOPTS_VALUE) {
                // A frame without a timestamp is placed one step after the previous one: after
                // 40000 with a step of 40000 comes 80000.
                time = mLastDecodedTime + mFrameStep;
            } else {
                // A timestamp of 216000 in a 1/90000 time base is 2400000 microseconds; less an
                // offset of 1400000, the frame is at 1000000.
                time = av_rescale_q(ts, mStream->time_base, kReaderMicroseconds) - mStartOffset;
            }
            mLastDecodedTime = time;
            mDecodedInPass = true;
            gDecodes.fetch_add(1, std::memory_order_relaxed);
            out.frame = av_frame_alloc();
            if (out.frame == nullptr) {
                av_frame_unref(mScratch);
                throw std::bad_alloc();
            }
            // Moves the picture's reference without copying pixels and leaves mScratch blank for
            // the next receive.
            av_frame_move_ref(out.frame, mScratch);
            out.time = time;
            return true;
        }
        if (received == AVERROR_EOF) {
            mDecoderEnded = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            throwIfNoMemory(received);
            fail(errorText(received));
            return false;
        }
        if (mDemuxEnded) {
            // The first time input runs out, a null packet makes the decoder give up the frames it
            // holds for reordering. If it still asks for input after that, it counts as finished.
            if (mDecoderFlushed) {
                mDecoderEnded = true;
                break;
            }
            mDecoderFlushed = true;
            avcodec_send_packet(mDecoder, nullptr);
            continue;
        }
        const int read = av_read_frame(mFormat, mPacket);
        // Even a failed read may have moved the demuxer, so from here on a start at 0 has to seek.
        mDemuxAtStart = false;
        if (read < 0) {
            throwIfNoMemory(read);
            // End of file, or a truncated or damaged file: what was read so
            // far is still delivered, and the read error is kept apart.
            mDemuxEnded = true;
            if (read != AVERROR_EOF) {
                mReadError = errorText(read);
            } else if (mFormat->pb != nullptr && mFormat->pb->error < 0) {
                mReadError = errorText(mFormat->pb->error);
            }
            continue;
        }
        // The demuxer marks packets it could read only in part (a file cut
        // short of what its index promises) and still hands them out.
        if (mPacket->stream_index == mStreamIndex && (mPacket->flags & AV_PKT_FLAG_CORRUPT) &&
            mReadError.empty()) {
            // Does not end the pass: the packet is still sent below. A later read error replaces
            // this text.
            mReadError = "partial or damaged data";
        }
        if (mPacket->stream_index == mStreamIndex) {
            // A damaged packet is skipped; the decoder conceals what it can.
            // One the decoder had no memory for is not damaged.
            throwIfNoMemory(avcodec_send_packet(mDecoder, mPacket));
        }
        av_packet_unref(mPacket);
    }
    // Later calls find the status already changed, so an early end is told once per pass. A pass
    // that decoded nothing is left out, because mLastDecodedTime would then be just its start
    // time.
    if (mReaderStatus == ReaderReading) {
        mReaderStatus = ReaderCompleted;
        if (mDecoderEnded && mDecodedInPass) {
            tellEarlyEnd();
        }
    }
    return false;
}

// Compares the end of the last frame with the stream's declared end, both in seconds from the
// container's start. A stream declared as 10 s long from 0 whose last frame is at 6.96 with a step
// of 0.04 ended at 7.0. ClipEndWarning decides whether that gap is worth reporting.
void VideoFrameReader::tellEarlyEnd() const {
    if (mStream->duration == AV_NOPTS_VALUE || mStream->duration <= 0) {
        return;
    }
    const int64_t streamStart =
        mStream->start_time != AV_NOPTS_VALUE
            ? av_rescale_q(mStream->start_time, mStream->time_base, kReaderMicroseconds) - mStartOffset
            : 0;
    const double declared =
        static_cast<double>(streamStart +
                            av_rescale_q(mStream->duration, mStream->time_base, kReaderMicroseconds)) /
        1e6;
    const double ended = static_cast<double>(mLastDecodedTime + mFrameStep) / 1e6;
    if (ClipEndWarning::endsEarly(ended, declared, static_cast<double>(mFrameStep) / 1e6)) {
        ClipEndWarning::report(mPath, ClipEndWarning::Stream::Pictures, ended, declared);
    }
}

// The first call of a pass may decode many frames, from the keyframe the seek reached up to the
// start time. Later calls empty the queue and then decode one frame each.
VideoSample VideoFrameReader::copyNextSample() {
    VideoSample sample;
    if (!mReaderActive || mReaderStatus == ReaderFailed) {
        return sample;
    }
    if (!mReaderPrimed) {
        // The first frame delivered is the one on screen at the start time
        // (or the first frame when the start lies before it).
        mReaderPrimed = true;
        VideoSample candidate;
        VideoSample decoded;
        bool retried = false;
        // For a start of 100000 and frames at 0, 40000, 80000 and 120000, the candidate moves up
        // to 80000 and the frame at 120000 ends the search. Both are queued, 80000 first.
        while (decodeOne(decoded)) {
            if (decoded.time <= mReaderStart) {
                if (mKeepPassed && candidate.frame != nullptr) {
                    // A later frame has overtaken the candidate. Emptying it after the push leaves
                    // mPassed as the owner, so the release below frees nothing.
                    mPassed.push_back(candidate);
                    candidate = VideoSample();
                }
                releaseVideoSample(candidate);
                candidate = decoded;
                // candidate owns the frame now. If the stream ended here and decoded still pointed
                // to it, the same frame would be queued twice.
                decoded = VideoSample();
                continue;
            }
            // Retried only once, because a stream may really begin after the start time; its first
            // frame then ends the search and is delivered.
            if (candidate.frame == nullptr && !retried && mReaderStart > 0 && !mDemuxAtStart) {
                // The seek landed after the start: read from the beginning.
                retried = true;
                releaseVideoSample(decoded);
                // Pictures from the old position must not serve as references for the new one, and
                // the end flags may already be set if the file ran out during the search.
                avcodec_flush_buffers(mDecoder);
                mDemuxEnded = false;
                mDecoderFlushed = false;
                mDecoderEnded = false;
                mReaderStatus = ReaderReading;
                if (avformat_seek_file(mFormat, -1, std::numeric_limits<int64_t>::min(), mStartOffset,
                                       mStartOffset, 0) < 0) {
                    break;
                }
                continue;
            }
            break;
        }
        if (candidate.frame != nullptr) {
            mQueued.push_back(candidate);
        }
        // Decoded only to prove that the candidate was the last frame at or before the start; it
        // is kept for the next call. Without a candidate it is the first frame delivered.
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

} // namespace Core
} // namespace Orvane
