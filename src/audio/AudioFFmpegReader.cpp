#include "audio/AudioFFmpegReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/TimelineBounds.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NoMemory.h"
#include "media/ClipEndWarning.h"
#include "media/ProbedInputs.h"
#include "media/SampleCountCheck.h"

namespace Orvane {
namespace Audio {

namespace {

constexpr int kMaxDecodeAttempts = 30;
// Frames a seek lands before the read's start at the least (more when the
// stream asks for a longer preroll): an MP3 frame may take its data from up
// to 511 bytes of the frames before it.
constexpr int kPrerollFrames = 8;
// Frames dropped after one seek at the most, should the times never reach
// the read's start.
constexpr int kMaxDroppedFrames = 4096;
constexpr int kDefaultFrameSize = 2048;
constexpr int kWavProbePackets = 1;

// The demuxer the file's first 2 KiB name with certainty (a score above
// AVPROBE_SCORE_RETRY), found as FFmpeg's own probe finds it on its first
// look, or null when that look is not enough: the open then probes as usual.
// Told once here, the format is handed to the open, which probes no more.
const AVInputFormat* certainFormat(const std::string& path) {
    constexpr size_t kLook = 2048;
    const int fd = Core::FileManager::openRegular(path);
    if (fd < 0) {
        return nullptr;
    }
    std::vector<unsigned char> buffer(kLook + AVPROBE_PADDING_SIZE, 0);
    size_t got = 0;
    while (got < kLook) {
        const ssize_t n = ::read(fd, buffer.data() + got, kLook - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    AVProbeData probe = {};
    probe.filename = path.c_str();
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(got);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    return score > AVPROBE_SCORE_RETRY ? format : nullptr;
}

// The number of ADTS frames of a raw AAC file, walking header to header to
// the end; -1 when the file does not consist of ADTS frames.
int64_t countAdtsFrames(const std::string& path) {
    const int fd = Core::FileManager::openRegular(path);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    int64_t frames = -1;
    if (::fstat(fd, &info) == 0) {
        const int64_t fileSize = info.st_size;
        int64_t position = 0;
        frames = 0;
        while (position < fileSize) {
            uint8_t header[7];
            if (::pread(fd, header, sizeof(header), position) != static_cast<ssize_t>(sizeof(header)) ||
                header[0] != 0xFF || (header[1] & 0xF6) != 0xF0) {
                frames = -1;
                break;
            }
            const int frameLength = ((header[3] & 3) << 11) | (header[4] << 3) | (header[5] >> 5);
            // Without the protection-absent bit a 2-byte checksum follows.
            const int headerSize = (header[1] & 1) ? 7 : 9;
            if (frameLength < headerSize) {
                frames = -1;
                break;
            }
            position += frameLength;
            ++frames;
        }
    }
    ::close(fd);
    return frames > 0 ? frames : -1;
}

// The end of stream `index`, in its time base, from its packets' times (the
// latest time plus duration), read through a demuxer of its own so that the
// reader's stays at the start; -1 when no packet tells it. For files that
// declare no length: Matroska and WebM written as a stream.
int64_t scanStreamEnd(const std::string& path, int index) {
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return -1;
    }
    int64_t end = -1;
    AVPacket* packet = av_packet_alloc();
    if (packet != nullptr && index >= 0 && static_cast<unsigned>(index) < context->nb_streams) {
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) {
                end = std::max(end, packet->pts + std::max<int64_t>(packet->duration, 0));
            }
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return end;
}

// Interleaved 16-bit samples as float, scaled by 2^-15 as the sample format
// converter does (exact: every 16-bit value fits a float's mantissa).
constexpr float kScale16 = 1.0f / 32768.0f;

// One channel of frames of `stride` samples.
void convertInterleaved16(float* dest, const int16_t* src, int stride, int count) {
    for (int i = 0; i < count; ++i) {
        dest[i] = static_cast<float>(src[i * stride]) * kScale16;
    }
}

// Both channels of stereo frames; either destination may be null.
void convertStereo16(float* left, float* right, const int16_t* frames, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Four frames at a time: each 32-bit lane holds one frame, left in its
    // low half.
    const __m128 scale = _mm_set1_ps(kScale16);
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * i));
        if (left != nullptr) {
            _mm_storeu_ps(left + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16)), scale));
        }
        if (right != nullptr) {
            _mm_storeu_ps(right + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(v, 16)), scale));
        }
    }
#endif
    if (left != nullptr) {
        convertInterleaved16(left + i, frames + 2 * i, 2, count - i);
    }
    if (right != nullptr) {
        convertInterleaved16(right + i, frames + 2 * i + 1, 2, count - i);
    }
}

} // namespace

namespace {

// What names a file's content now; empty when it cannot be told.
std::string identityOf(const std::string& path) {
    const Core::ProbedInputs::Identity id = Core::ProbedInputs::identify(path);
    if (!id.valid()) {
        return std::string();
    }
    return std::to_string(id.device) + ":" + std::to_string(id.inode) + ":" + std::to_string(id.size) + ":" +
           std::to_string(id.modifiedSeconds) + "." + std::to_string(id.modifiedNanoseconds) + ":" +
           std::to_string(id.changedSeconds) + "." + std::to_string(id.changedNanoseconds);
}

struct ParkedReaders {
    std::mutex mutex;
    std::deque<std::unique_ptr<AudioFFmpegReader>> readers;
};

// Never destroyed: readers closed by other static destructors at exit may
// still park.
ParkedReaders& parkedReaders() {
    static ParkedReaders* instance = new ParkedReaders();
    return *instance;
}

} // namespace

std::unique_ptr<AudioFFmpegReader> AudioFFmpegReader::openShared(const std::string& path) {
    const std::string now = identityOf(path);
    std::unique_ptr<AudioFFmpegReader> found;
    std::deque<std::unique_ptr<AudioFFmpegReader>> stale;
    {
        ParkedReaders& parked = parkedReaders();
        std::lock_guard<std::mutex> lock(parked.mutex);
        for (auto it = parked.readers.begin(); it != parked.readers.end();) {
            if ((*it)->mPath != path) {
                ++it;
                continue;
            }
            // The newest match is taken; an older or changed one is stale.
            if (found != nullptr) {
                stale.push_back(std::move(found));
            }
            found = std::move(*it);
            if (now.empty() || found->mIdentity != now) {
                stale.push_back(std::move(found));
            }
            it = parked.readers.erase(it);
        }
    }
    stale.clear();
    if (found != nullptr) {
        return found;
    }
    return std::make_unique<AudioFFmpegReader>(path.c_str());
}

void AudioFFmpegReader::park(std::unique_ptr<AudioFFmpegReader> reader) {
    if (reader == nullptr || !reader->isValid || reader->mSamplesRead || reader->mIdentity.empty() ||
        reader->wantedAudioStream >= 0) {
        return;
    }
    std::unique_ptr<AudioFFmpegReader> dropped;
    {
        ParkedReaders& parked = parkedReaders();
        std::lock_guard<std::mutex> lock(parked.mutex);
        parked.readers.push_back(std::move(reader));
        if (parked.readers.size() > kParked) {
            dropped = std::move(parked.readers.front());
            parked.readers.pop_front();
        }
    }
}

void AudioFFmpegReader::clearParked() {
    std::deque<std::unique_ptr<AudioFFmpegReader>> readers;
    {
        ParkedReaders& parked = parkedReaders();
        std::lock_guard<std::mutex> lock(parked.mutex);
        readers.swap(parked.readers);
    }
}

AudioFFmpegReader::AudioFFmpegReader(const char* path) {
    usesFloatingPointData = true;
    isValid = open(path);
}

AudioFFmpegReader::AudioFFmpegReader(const char* path, int audioStream) : wantedAudioStream(audioStream) {
    usesFloatingPointData = true;
    isValid = open(path);
}

AudioFFmpegReader::~AudioFFmpegReader() {
    av_frame_free(&mFrame);
    av_frame_free(&mHeldFrame);
    av_packet_free(&mPacket);
    avcodec_free_context(&codecContext);
    avformat_close_input(&formatContext);
    swr_free(&swrContext);
}

bool AudioFFmpegReader::open(const char* path) {
    const std::string filePath = path != nullptr ? path : "";
    mPath = filePath;
    // Only a regular file, through the file protocol: a path from a project
    // must not name a URL, a pipe or a device, nor block on a FIFO.
    errno = 0;
    const int fd = Core::FileManager::openRegular(filePath);
    if (fd < 0) {
        const int error = AVERROR(errno != 0 ? errno : EINVAL);
        Core::JWLogWarn("Could not open audio input file '%s' (error '%d')", filePath.c_str(), error);
        return false;
    }
    ::close(fd);
    // Taken before the file is opened: a reader is parked only when the
    // file did not change while it was opened.
    const std::string identity = identityOf(filePath);
    if (!Core::declaredSamplesFitFile(filePath)) {
        Core::JWLogWarn("Audio input file '%s' declares more samples than it holds", filePath.c_str());
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const AVInputFormat* format = certainFormat(filePath);
    if (format != nullptr && std::strcmp(format->name, "wav") == 0) {
        // FFmpeg probes a WAV file's 16-bit PCM for other codecs (MP3, AC-3
        // and the like) over its first 32 packets, running every format's
        // probe on each doubling of what it has read: 128 KiB and some
        // 15 ms a file, ten times what the rest of the open costs. One
        // packet (4 KiB, a dozen frames of any such codec) is probed.
        av_dict_set_int(&options, "max_probe_packets", kWavProbePackets, 0);
    }
    const std::string url = "file:" + filePath;
    int error = avformat_open_input(&formatContext, url.c_str(), format, &options);
    av_dict_free(&options);
    Core::throwIfNoMemory(error);
    if (error < 0) {
        formatContext = nullptr;
        Core::JWLogWarn("Could not open audio input file '%s' (error '%d')", filePath.c_str(), error);
        return false;
    }
    if ((error = avformat_find_stream_info(formatContext, nullptr)) < 0) {
        Core::throwIfNoMemory(error);
        Core::JWLogWarn("Could not find stream info (error '%d')", error);
        return false;
    }
    // WAV packets of 32 KiB rather than 4 from here on: the same samples in
    // an eighth of the packets, each of which costs a demux and a decode
    // call. Only after the stream info: the demuxer has 16-bit PCM probed
    // for other codecs over its first 32 packets, which at 32 KiB each
    // meant reading and scanning a megabyte of every file it opens.
    // Formats without the option leave it unused.
    av_opt_set_int(formatContext, "max_size", 32768, AV_OPT_SEARCH_CHILDREN);
    const AVCodec* decoder = nullptr;
    if (wantedAudioStream < 0) {
        streamIndex = av_find_best_stream(formatContext, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    } else {
        streamIndex = AVERROR_STREAM_NOT_FOUND;
        int rank = 0;
        for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
            const AVCodecParameters* parameters = formatContext->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && rank++ == wantedAudioStream) {
                streamIndex = static_cast<int>(i);
                decoder = avcodec_find_decoder(parameters->codec_id);
                break;
            }
        }
    }
    if (streamIndex < 0 || decoder == nullptr) {
        Core::JWLogInfo("Could not find audio stream (error '%d')",
                        streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND);
        streamIndex = -1;
        return false;
    }
    AVStream* stream = formatContext->streams[streamIndex];
    // Only the sound is read: a video's pictures (two seconds of them before
    // a sound that starts later) are skipped by the demuxer.
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) {
            formatContext->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    codecContext = avcodec_alloc_context3(decoder);
    if (codecContext == nullptr) {
        throw std::bad_alloc();
    }
    if (avcodec_parameters_to_context(codecContext, stream->codecpar) < 0) {
        Core::JWLogWarn("Could not initialize the stream parameters with demuxer information");
        return false;
    }
    // With the packets' time base the decoder moves a frame's time past the
    // priming samples it drops, so that every frame's time tells where its
    // first sample lies.
    codecContext->pkt_timebase = stream->time_base;
    if ((error = avcodec_open2(codecContext, decoder, nullptr)) < 0) {
        Core::throwIfNoMemory(error);
        Core::JWLogWarn("Could not open input codec (error '%d')", error);
        return false;
    }

    startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, stream->start_time);
    sampleRate = stream->codecpar->sample_rate;
    // The file's time 0 is its start (its earliest stream's, as the
    // pictures count from it too): a sound stream that starts later, as a
    // recorder or a muxer given an offset writes it, is heard that far in,
    // silence before it.
    int64_t leadTicks = 0;
    if (stream->start_time != AV_NOPTS_VALUE && formatContext->start_time != AV_NOPTS_VALUE) {
        const int64_t fileStart = av_rescale_q(formatContext->start_time, AV_TIME_BASE_Q, stream->time_base);
        leadTicks = std::max<int64_t>(0, av_sat_sub64(stream->start_time, fileStart));
    }
    if (sampleRate >= 1 && leadTicks > 0) {
        const double leadSeconds = static_cast<double>(leadTicks) * av_q2d(stream->time_base);
        if (!(leadSeconds <= kMaxTimelineSeconds)) {
            Core::JWLogWarn("Sound starting %g s into '%s' refused, past %g s", leadSeconds, filePath.c_str(),
                            kMaxTimelineSeconds);
            return false;
        }
        mLeadSamples =
            av_rescale_q_rnd(leadTicks, stream->time_base, AVRational{1, static_cast<int>(sampleRate)},
                             static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    bitsPerSample = 8 * static_cast<unsigned int>(av_get_bytes_per_sample(codecContext->sample_fmt));
    fileChannels = std::max(0, stream->codecpar->ch_layout.nb_channels);
    numChannels = static_cast<unsigned int>(std::min(2, fileChannels));
    frameSize = stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size : kDefaultFrameSize;
    decodedLeft.assign(static_cast<size_t>(frameSize), 0.0f);
    decodedRight.assign(static_cast<size_t>(frameSize), 0.0f);

    if (formatContext->nb_streams == 1 && stream->codecpar->codec_id == AV_CODEC_ID_AAC) {
        // Raw AAC carries no reliable duration; its frames tell the length.
        // The scan reads through its own descriptor, so the demuxer stays at
        // the start (a seek to time 0 would skip an MP4's priming packet and
        // spoil the first frame).
        const int64_t frames = countAdtsFrames(filePath);
        if (frames > 0) {
            lengthInSamples = frames * frameSize;
        }
    }
    if (lengthInSamples == 0 && sampleRate >= 1 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // One exact rescale (truncating): going through rounded microseconds
        // could lose the last sample.
        // A stream's start within the file's first moment is its priming
        // (MP3's decoder delay), which its duration counts and no decode
        // delivers; a later start is the lead, before the duration.
        const int64_t duration = stream->duration - std::max<int64_t>(0, startTime - leadTicks);
        lengthInSamples = av_rescale_q_rnd(duration, stream->time_base, AVRational{1, static_cast<int>(sampleRate)},
                                           AV_ROUND_DOWN);
        lengthInSamples = std::max<int64_t>(0, lengthInSamples);
        if (lengthInSamples > 0) {
            lengthInSamples = av_sat_add64(lengthInSamples, mLeadSamples);
        }
    }
    // Matroska and WebM give a length for the whole file and none for the
    // stream; written as a stream they give none at all, and the packets'
    // times tell it.
    const double longest = kMaxTimelineSeconds * sampleRate;
    if (lengthInSamples == 0 && sampleRate >= 1 && formatContext->duration != AV_NOPTS_VALUE &&
        formatContext->duration > 0 &&
        static_cast<double>(formatContext->duration) / AV_TIME_BASE * sampleRate <= longest) {
        lengthInSamples = av_rescale_rnd(formatContext->duration, sampleRate, AV_TIME_BASE, AV_ROUND_DOWN);
    }
    if (lengthInSamples == 0 && sampleRate >= 1) {
        // The end counts from the file's start, the lead included.
        const int64_t first = std::max<int64_t>(0, startTime - leadTicks);
        const int64_t end = scanStreamEnd(filePath, streamIndex);
        const double seconds =
            end > first ? static_cast<double>(end - first) * av_q2d(stream->time_base) : 0.0;
        if (seconds * sampleRate <= longest) {
            lengthInSamples = av_rescale_q_rnd(end - first, stream->time_base,
                                               AVRational{1, static_cast<int>(sampleRate)}, AV_ROUND_DOWN);
            lengthInSamples = std::max<int64_t>(0, lengthInSamples);
        }
    }
    if (frameSize <= 0 || lengthInSamples <= 0 || numChannels == 0) {
        return false;
    }

    // Decoders that carry state from frame to frame need some frames before
    // the first one heard; PCM and other lossless codecs none.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codecContext->codec_id);
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSLESS) == 0) {
        seekPreroll = std::max<int64_t>(stream->codecpar->seek_preroll, static_cast<int64_t>(kPrerollFrames) * frameSize);
    }
    if (codecContext->sample_fmt != AV_SAMPLE_FMT_FLTP || fileChannels > 2) {
        // The stream's own layout when it names its channels, else the usual
        // one for their count; more than two channels mix down to stereo with
        // the resampler's standard matrix (centre and surrounds at -3 dB).
        AVChannelLayout layout;
        if (codecContext->ch_layout.order == AV_CHANNEL_ORDER_NATIVE &&
            codecContext->ch_layout.nb_channels == fileChannels) {
            av_channel_layout_copy(&layout, &codecContext->ch_layout);
        } else {
            av_channel_layout_default(&layout, fileChannels);
        }
        av_channel_layout_uninit(&codecContext->ch_layout);
        av_channel_layout_copy(&codecContext->ch_layout, &layout);
        AVChannelLayout outLayout;
        if (fileChannels > 2) {
            av_channel_layout_default(&outLayout, 2);
        } else {
            av_channel_layout_copy(&outLayout, &layout);
        }
        error = swr_alloc_set_opts2(&swrContext, &outLayout, AV_SAMPLE_FMT_FLTP, codecContext->sample_rate, &layout,
                                    codecContext->sample_fmt, codecContext->sample_rate, 0, nullptr);
        if (error >= 0) {
            error = swr_init(swrContext);
        }
        av_channel_layout_uninit(&layout);
        av_channel_layout_uninit(&outLayout);
        if (error < 0) {
            Core::JWLogWarn("Could not open resample context: (error '%d')", error);
            return false;
        }
    }
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    mHeldFrame = av_frame_alloc();
    mPath = filePath;
    mIdentity = identity == identityOf(filePath) ? identity : std::string();
    if (mPacket == nullptr || mFrame == nullptr || mHeldFrame == nullptr) {
        throw std::bad_alloc();
    }
    // The first block is decoded now: its time is where sample 0 lies, as
    // a decode from the start delivers it (after the priming and decoder
    // delay the stream skips), and the times of frames after a seek count
    // from it. Kept for the first read.
    if (readNextBlock() && mBlockPts != AV_NOPTS_VALUE) {
        mFirstPts = mBlockPts;
    }
    currentPos = 0;
    mLeadSilence = mLeadSamples;
    return true;
}

bool AudioFFmpegReader::readSamples(int** destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    int64_t startSampleInFile, int numSamples) {
    mSamplesRead = true;
    // At most two channels come from the reader; the others must not keep
    // whatever the buffer held.
    for (int i = 2; i < numDestChannels; ++i) {
        if (destChannels[i] != nullptr && numSamples > 0) {
            zeromem(destChannels[i] + startOffsetInDestBuffer, sizeof(int) * static_cast<size_t>(numSamples));
        }
    }
    if (!isValid) {
        for (int i = 0; i < std::min(2, numDestChannels); ++i) {
            if (destChannels[i] != nullptr && numSamples > 0) {
                zeromem(destChannels[i] + startOffsetInDestBuffer, sizeof(int) * static_cast<size_t>(numSamples));
            }
        }
        return false;
    }
    if (startSampleInFile != currentPos) {
        seekTo(startSampleInFile);
    }
    const std::vector<float>& secondChannel = numChannels > 1 ? decodedRight : decodedLeft;
    while (numSamples > 0) {
        if (mLeadSilence > 0) {
            // The stream starts later than the read: silence until it does.
            const int count = static_cast<int>(std::min<int64_t>(mLeadSilence, numSamples));
            for (int i = 0; i < std::min(2, numDestChannels); ++i) {
                if (destChannels[i] != nullptr) {
                    zeromem(destChannels[i] + startOffsetInDestBuffer, sizeof(int) * static_cast<size_t>(count));
                }
            }
            mLeadSilence -= count;
            currentPos += count;
            startOffsetInDestBuffer += count;
            numSamples -= count;
            continue;
        }
        if (decodedIndex >= decodedCount) {
            if (!readNextBlock()) {
                for (int i = 0; i < std::min(2, numDestChannels); ++i) {
                    if (destChannels[i] != nullptr) {
                        zeromem(destChannels[i] + startOffsetInDestBuffer,
                                sizeof(int) * static_cast<size_t>(numSamples));
                    }
                }
                return false;
            }
            // Silence owed before the new block comes first.
            continue;
        }
        const int count = std::min(decodedCount - decodedIndex, numSamples);
        float* dest[2] = {nullptr, nullptr};
        for (int ch = 0; ch < std::min(2, numDestChannels); ++ch) {
            if (destChannels[ch] != nullptr) {
                dest[ch] = reinterpret_cast<float*>(destChannels[ch] + startOffsetInDestBuffer);
            }
        }
        if (heldSamples != nullptr && numChannels == 2) {
            convertStereo16(dest[0], dest[1], heldSamples + 2 * decodedIndex, count);
        } else {
            for (int ch = 0; ch < 2; ++ch) {
                if (dest[ch] == nullptr) {
                    continue;
                }
                if (heldSamples != nullptr) {
                    const int stride = static_cast<int>(numChannels);
                    const int source = numChannels > 1 ? ch : 0;
                    convertInterleaved16(dest[ch], heldSamples + decodedIndex * stride + source, stride, count);
                } else {
                    const std::vector<float>& decoded = ch == 0 ? decodedLeft : secondChannel;
                    std::memcpy(dest[ch], decoded.data() + decodedIndex, sizeof(float) * static_cast<size_t>(count));
                }
            }
        }
        decodedIndex += count;
        currentPos += count;
        startOffsetInDestBuffer += count;
        numSamples -= count;
    }
    return true;
}

void AudioFFmpegReader::seekTo(int64_t startSampleInFile) {
    decodedIndex = 0;
    decodedCount = -1;
    releaseHeldFrame();
    mEndOfStream = false;
    mDecodedSinceSeek = false;
    mLeadSilence = 0;
    mDroppedFrames = 0;
    mSeekTarget = -1;
    avcodec_flush_buffers(codecContext);
    const AVStream* stream = formatContext->streams[streamIndex];
    const AVRational samples{1, static_cast<int>(sampleRate)};
    const int64_t origin = mFirstPts != AV_NOPTS_VALUE ? mFirstPts : startTime;
    const int64_t timestamp =
        av_rescale_q(startSampleInFile - mLeadSamples, samples, stream->time_base) + origin;
    // To a packet at or before the preroll, whose frames are decoded and
    // dropped up to the start; a time before the first packet lands on the
    // first (with the priming it carries), and a demuxer that cannot look
    // back seeks as near as it can.
    const int64_t before =
        av_rescale_q(startSampleInFile - mLeadSamples - seekPreroll, samples, stream->time_base) + origin;
    if (av_seek_frame(formatContext, streamIndex, before, AVSEEK_FLAG_BACKWARD) >= 0 ||
        (before < origin && av_seek_frame(formatContext, streamIndex, startTime, AVSEEK_FLAG_BACKWARD) >= 0)) {
        mSeekTarget = startSampleInFile;
        currentPos = startSampleInFile;
    } else if (av_seek_frame(formatContext, streamIndex, timestamp, AVSEEK_FLAG_ANY) >= 0) {
        currentPos = startSampleInFile;
    } else {
        currentPos = -1;
        fillZeroBlock();
    }
}

int64_t AudioFFmpegReader::framePosition(int64_t pts) const {
    const AVStream* stream = formatContext->streams[streamIndex];
    return mLeadSamples + av_rescale_q_rnd(pts - (mFirstPts != AV_NOPTS_VALUE ? mFirstPts : startTime),
                                           stream->time_base, AVRational{1, static_cast<int>(sampleRate)},
                                           static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool AudioFFmpegReader::alignToSeekTarget(int64_t pts) {
    if (pts == AV_NOPTS_VALUE) {
        // Frames without times: the first one after the seek is taken as
        // the start.
        mSeekTarget = -1;
        return true;
    }
    const int64_t position = framePosition(pts);
    if (position + decodedCount <= mSeekTarget && ++mDroppedFrames < kMaxDroppedFrames) {
        return false;
    }
    if (position < mSeekTarget) {
        decodedIndex = static_cast<int>(std::min<int64_t>(mSeekTarget - position, decodedCount));
    } else {
        mLeadSilence = position - mSeekTarget;
    }
    mSeekTarget = -1;
    return true;
}

void AudioFFmpegReader::fillZeroBlock() {
    mSeekTarget = -1;
    mLeadSilence = 0;
    std::fill(decodedLeft.begin(), decodedLeft.begin() + frameSize, 0.0f);
    std::fill(decodedRight.begin(), decodedRight.begin() + frameSize, 0.0f);
    releaseHeldFrame();
    decodedIndex = 0;
    decodedCount = frameSize;
}

bool AudioFFmpegReader::readNextBlock() {
    for (int attempt = 0; attempt < kMaxDecodeAttempts;) {
        const int result = decodeNextBlock();
        if (result == 2) {
            // A preroll frame or another stream's packet: the stream goes on.
            continue;
        }
        ++attempt;
        if (result < 0) {
            // Damaged or missing data: the sound ends here.
            tellEarlyEnd();
            return false;
        }
        if (result > 0) {
            return true;
        }
        if (mEndOfStream) {
            // Past the end the file reads as silence.
            tellEarlyEnd();
            fillZeroBlock();
            return true;
        }
    }
    return false;
}

void AudioFFmpegReader::tellEarlyEnd() {
    if (mEndTold || !mDecodedSinceSeek || currentPos < 0 || sampleRate < 1) {
        return;
    }
    mEndTold = true;
    const double ended = static_cast<double>(currentPos) / sampleRate;
    const double declared = static_cast<double>(lengthInSamples) / sampleRate;
    if (Core::ClipEndWarning::endsEarly(ended, declared, static_cast<double>(frameSize) / sampleRate)) {
        Core::ClipEndWarning::report(mPath, Core::ClipEndWarning::Stream::Sound, ended, declared);
    }
}

int AudioFFmpegReader::decodeNextBlock() {
    // A packet can hold several frames: those the decoder holds come first.
    int error = avcodec_receive_frame(codecContext, mFrame);
    if (error == 0) {
        return takeFrame();
    }
    if (error == AVERROR_EOF) {
        mEndOfStream = true;
        return 0;
    }
    error = av_read_frame(formatContext, mPacket);
    if (error == AVERROR_EOF) {
        // Tell the decoder, so that it hands out what it still holds.
        avcodec_send_packet(codecContext, nullptr);
    } else if (error < 0) {
        Core::throwIfNoMemory(error);
        Core::JWLogWarn("Could not read frame (error '%d')", error);
        return -1;
    } else if (mPacket->stream_index != streamIndex) {
        // Another stream's packet (a demuxer that reads discarded streams):
        // the stream goes on, however many pictures lie before its sound.
        av_packet_unref(mPacket);
        return 2;
    } else {
        error = avcodec_send_packet(codecContext, mPacket);
        av_packet_unref(mPacket);
        if (error < 0 && error != AVERROR(EAGAIN)) {
            Core::throwIfNoMemory(error);
            Core::JWLogWarn("Could not send packet for decoding (error '%d')", error);
            return -1;
        }
    }
    error = avcodec_receive_frame(codecContext, mFrame);
    if (error == AVERROR(EAGAIN)) {
        return 0;
    }
    if (error == AVERROR_EOF) {
        mEndOfStream = true;
        return 0;
    }
    if (error < 0) {
        Core::throwIfNoMemory(error);
        Core::JWLogWarn("Could not decode frame (error '%d')", error);
        return -1;
    }
    return takeFrame();
}

bool AudioFFmpegReader::ensureDecodeCapacity(int numSamples) {
    if (numSamples > kMaxFrameSize) {
        return false;
    }
    if (static_cast<size_t>(numSamples) > decodedLeft.size()) {
        decodedLeft.resize(static_cast<size_t>(numSamples));
        decodedRight.resize(static_cast<size_t>(numSamples));
    }
    return true;
}

int AudioFFmpegReader::takeFrame() {
    const int numFrameSamples = mFrame->nb_samples;
    const int64_t pts = mFrame->pts != AV_NOPTS_VALUE ? mFrame->pts : mFrame->best_effort_timestamp;
    if (numFrameSamples <= 0) {
        // An AAC decoder hands out an empty frame at the start: try again.
        av_frame_unref(mFrame);
        return 0;
    }
    const int frameChannels = mFrame->ch_layout.nb_channels;
    bool taken = false;
    // A frame whose layout changed mid-stream would not match the resampler
    // set up for the stream.
    const bool matches = swrContext == nullptr
                             ? mFrame->format == AV_SAMPLE_FMT_FLTP && frameChannels >= 1
                             : mFrame->format == codecContext->sample_fmt && frameChannels == fileChannels;
    if (matches && ensureDecodeCapacity(numFrameSamples)) {
        int count = numFrameSamples;
        releaseHeldFrame();
        if (codecContext->sample_fmt == AV_SAMPLE_FMT_S16 && fileChannels <= 2) {
            // Interleaved 16-bit (PCM files): the frame is kept and each
            // read converts its own span, one pass instead of a conversion
            // into the decode buffers and a copy out of them.
            av_frame_move_ref(mHeldFrame, mFrame);
            heldSamples = reinterpret_cast<const int16_t*>(mHeldFrame->data[0]);
        } else if (swrContext != nullptr) {
            // Converted (and mixed down) straight into the decode buffers.
            mPlanes = {reinterpret_cast<uint8_t*>(decodedLeft.data()), reinterpret_cast<uint8_t*>(decodedRight.data())};
            count = swr_convert(swrContext, mPlanes.data(), numFrameSamples,
                                const_cast<const uint8_t**>(mFrame->extended_data), numFrameSamples);
        } else {
            const size_t bytes = sizeof(float) * static_cast<size_t>(count);
            std::memcpy(decodedLeft.data(), mFrame->extended_data[0], bytes);
            if (frameChannels > 1) {
                std::memcpy(decodedRight.data(), mFrame->extended_data[1], bytes);
            }
        }
        if (count >= 0) {
            decodedIndex = 0;
            decodedCount = count;
            taken = true;
            mDecodedSinceSeek = true;
            mBlockPts = pts;
            if (mSeekTarget >= 0 && !alignToSeekTarget(pts)) {
                // Preroll: decoded for the decoder's state, never heard.
                releaseHeldFrame();
                decodedCount = 0;
                av_frame_unref(mFrame);
                return 2;
            }
        }
    }
    av_frame_unref(mFrame);
    return taken ? 1 : -1;
}

void AudioFFmpegReader::releaseHeldFrame() {
    if (heldSamples != nullptr) {
        av_frame_unref(mHeldFrame);
        heldSamples = nullptr;
    }
}

} // namespace Audio
} // namespace Orvane
