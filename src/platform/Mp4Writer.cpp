/*
 * Encodes RGBA pictures with libx264 and planar float sound with AAC and muxes both, or the sound
 * alone, into an MP4 file. A picture is checked, converted to YUV 4:2:0 and encoded, while sound
 * collects in a FIFO until a whole encoder frame is there; packets of both meet at the muxer
 * behind one mutex. The open file's data lives in State, and the phase decides which calls are
 * accepted. A file is opened, fed with strictly rising picture times and then finished, which
 * flushes the encoders and writes the trailer.
 */
#include "platform/Mp4Writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/cpu.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "foundation/FileManager.h"
#include "foundation/Log.h"

using Orvane::Core::JWLogError;
using Orvane::Core::JWLogWarn;

namespace Orvane {
namespace Platform {

namespace {

// The encoders' chatter (x264's settings and statistics) is demoted from
// info to verbose; warnings and errors stay visible.
constexpr int kEncoderLogOffset = AV_LOG_VERBOSE - AV_LOG_INFO;
// The upper end of the crf values openFile accepts; it is compared only when no bit rate is set,
// as crf is unused otherwise.
constexpr int kMaxCrf = 51;
constexpr int kMaxAudioChannels = 8;
// The H.264 encoder takes its average rate in whole kbit/s and refuses 0: a
// lower rate (a tiny picture at a low frame rate) is raised to this.
constexpr int64_t kMinVideoBitRate = 1000;

std::string errorText(int code) {
    // The result of av_strerror is not looked at: for a code it does not know it still fills the
    // buffer with a generic text.
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// An encoder that could not get memory fails as any allocation of the
// program's own would (std::bad_alloc): the settings and the file are not
// to blame, and the job cannot go on. x264 tells it only by the allocator's
// ENOMEM, cleared before each call looked at.
void throwIfNoMemory(int result) {
    if (result == AVERROR(ENOMEM) || errno == ENOMEM) {
        throw std::bad_alloc();
    }
}

std::string folderOf(const std::string& path) {
    // "clip.mp4" gives ".", "/clip.mp4" gives "/" and "/a/clip.mp4" gives "/a". The root needs its
    // own case, since cutting at slash 0 would leave an empty string.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

// Owns the FFmpeg objects of one file through raw pointers that start null, so openVideo and
// openAudio can return or throw halfway and the destructor frees whatever exists by then. The two
// AVStream pointers are the exception: they belong to format and go with it.
struct Mp4Writer::State {
    std::string path;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;

    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVFrame* videoFrame = nullptr;
    // The RGBA picture being converted, lent by appendPicture's caller.
    AVFrame* sourceFrame = nullptr;
    SwsContext* scaler = nullptr;
    // The caller's picture size, odd sides included. It serves to check the stride and to find the
    // last row of a bottom-up picture, while the encoded size is held by the encoder context.
    int inputWidth = 0;
    int inputHeight = 0;
    // The part of the input converted: its top-left, even-sized corner, or
    // a side of 1 stretched to the encoded 2.
    int readWidth = 0;
    int readHeight = 0;
    // The pts of the last picture handed to the encoder: a frame index normally, but ticks of
    // 1/timescale when the file has a time base of its own. Starting at -1 lets 0 be the first
    // value.
    int64_t lastFrameIndex = -1;
    // With a time base of its own, each video packet is held until the next
    // one tells its duration; the last one's comes from finishAt.
    int timescale = 0;
    AVPacket* heldVideo = nullptr;

    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* audioFrame = nullptr;
    AVAudioFifo* fifo = nullptr;
    int64_t audioSamples = 0; // samples handed to the encoder so far

    bool headerWritten = false;
    // A packet could not be encoded or written; the file cannot be completed.
    // Pictures and audio may be appended on two threads: the flag and the
    // muxer are shared, each encoder has its own packet.
    std::atomic<bool> broken{false};
    std::mutex muxMutex;
    // Guards writeError alone. write() takes it while holding muxMutex, so code holding this one
    // must not go on to lock muxMutex, or two threads could wait for each other.
    std::mutex writeErrorMutex;
    std::string writeError;
    AVPacket* audioPacket = nullptr;

    ~State() {
        av_audio_fifo_free(fifo);
        av_frame_free(&audioFrame);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        av_frame_free(&videoFrame);
        av_frame_free(&sourceFrame);
        avcodec_free_context(&video);
        av_packet_free(&heldVideo);
        av_packet_free(&packet);
        av_packet_free(&audioPacket);
        if (format != nullptr) {
            // avformat_free_context does not close the output, so that comes first. After finishAt
            // has closed it, pb is null and this does nothing.
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // A frame index in the video encoder's own time base.
    int64_t frameTime(int64_t frameIndex) const {
        // One frame lasts den/num seconds. At 30000/1001 fps with a timescale of 90000, index 1
        // becomes 3003 and index 10 becomes 30030; without a timescale the time base is one frame
        // and the index comes back unchanged.
        return av_rescale_q(frameIndex, AVRational{video->framerate.den, video->framerate.num}, video->time_base);
    }

    // The first failed write's reason; muxMutex or the one calling thread.
    void noteWriteError(int result) {
        std::lock_guard<std::mutex> lock(writeErrorMutex);
        if (writeError.empty()) {
            writeError = errorText(result);
        }
    }

    // An encoder's failure: the sound's is kept as the reason the file
    // could not be written, so that it is not told as the next picture's.
    void noteEncodeError(AVCodecContext* encoder, int result) {
        if (result == AVERROR(ENOMEM)) {
            throw std::bad_alloc();
        }
        const bool sound = encoder == audio;
        JWLogError("Mp4Writer: encoding the %s of \"%s\" failed: %s", sound ? "sound" : "picture", path.c_str(),
                   errorText(result).c_str());
        broken = true;
        // Only the sound's failure is kept as text; a picture's is logged and sets the flag, so
        // writeError() can be empty although the file failed.
        if (sound) {
            std::lock_guard<std::mutex> lock(writeErrorMutex);
            if (writeError.empty()) {
                writeError = "the sound could not be encoded (" + errorText(result) + ")";
            }
        }
    }

    // Moves every packet the encoder has ready into the file.
    bool drain(AVCodecContext* encoder, AVStream* stream) {
        return encoder == audio ? drainInto(encoder, stream, audioPacket) : drainInto(encoder, stream, packet);
    }

    // The packet is taken by reference because the swap below exchanges the pointer itself with
    // heldVideo; State must see the exchange, or one packet would later be freed twice and the
    // other leaked.
    bool drainInto(AVCodecContext* encoder, AVStream* stream, AVPacket*& out) {
        while (true) {
            int result = avcodec_receive_packet(encoder, out);
            // EAGAIN means the encoder wants more input before it gives another packet, and EOF
            // that a flush has delivered everything. Both are the normal end of the loop.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return true;
            }
            if (result < 0) {
                noteEncodeError(encoder, result);
                return false;
            }
            // The muxer may replace a stream's time base when the header is written, so timestamps
            // are converted from the encoder's ticks for each packet instead of assuming that the
            // two are equal.
            av_packet_rescale_ts(out, encoder->time_base, stream->time_base);
            out->stream_index = stream->index;
            if (encoder == video && timescale > 0) {
                // Without B-frames packets come in presentation order, so
                // the next packet's time ends the held one.
                if (heldVideo->data == nullptr) {
                    // The first packet has no predecessor to complete. Moving it leaves out blank,
                    // ready for the next receive.
                    av_packet_move_ref(heldVideo, out);
                    continue;
                }
                // A held packet at 3003 followed by one at 6006 gets a duration of 3003. Both
                // times are already in the stream's time base here.
                heldVideo->duration = out->pts - heldVideo->pts;
                std::swap(heldVideo, out); // write the held one, hold the new one
            }
            if (!write(out)) {
                return false;
            }
        }
    }

    // Called from the picture and the sound path alike, hence the lock around the muxer.
    // av_interleaved_write_frame takes over the packet's data and leaves the packet blank even
    // when it fails, so callers can reuse it without unreferencing.
    bool write(AVPacket* pkt) {
        std::lock_guard<std::mutex> lock(muxMutex);
        const int result = av_interleaved_write_frame(format, pkt);
        if (result < 0) {
            JWLogError("Mp4Writer: writing \"%s\" failed: %s", path.c_str(), errorText(result).c_str());
            noteWriteError(result);
            broken = true;
            return false;
        }
        return true;
    }

    // Writes the held last video packet, lasting until endTime (encoder
    // ticks); an end not after it leaves it one tick long.
    bool writeHeldVideo(int64_t endTime) {
        // There is nothing held when no picture was ever encoded.
        if (heldVideo == nullptr || heldVideo->data == nullptr) {
            return true;
        }
        const int64_t end = av_rescale_q(endTime, video->time_base, videoStream->time_base);
        heldVideo->duration = std::max<int64_t>(1, end - heldVideo->pts);
        return write(heldVideo);
    }

    // A null frame starts the flush, after which the encoder takes no more input. Draining after
    // each send keeps the encoder's output empty, so the next send is not turned away with EAGAIN.
    bool encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        const int result = avcodec_send_frame(encoder, frame);
        if (result < 0) {
            noteEncodeError(encoder, result);
            return false;
        }
        return drain(encoder, stream);
    }

    // Encodes up to one AAC frame of buffered samples. A short last frame is
    // sent as it is when the encoder takes one, else padded with silence.
    bool encodeAudioFrame() {
        // appendAudio calls this only with a full frame buffered; finishAt calls it for the rest,
        // which is where a count below the frame size comes from.
        const int frameSize = audio->frame_size;
        const int count = std::min(av_audio_fifo_size(fifo), frameSize);
        // The full size is set before asking for a writable buffer: if the encoder still refers to
        // the old one, the new buffer is allocated for nb_samples.
        audioFrame->nb_samples = frameSize;
        int result = av_frame_make_writable(audioFrame);
        if (result < 0) {
            JWLogError("Mp4Writer: no audio buffer: %s", errorText(result).c_str());
            broken = true;
            return false;
        }
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->data), count) != count) {
            JWLogError("Mp4Writer: the audio buffer of \"%s\" could not be read", path.c_str());
            broken = true;
            return false;
        }
        // The mix is a sum of tracks and may lie far past full scale; the
        // encoder takes it unlimited (and fails on enormous values), so the
        // sound is clipped to full scale here, a NaN made silent.
        for (int channel = 0; channel < audio->ch_layout.nb_channels; ++channel) {
            float* samples = reinterpret_cast<float*>(audioFrame->data[channel]);
            for (int i = 0; i < count; ++i) {
                const float v = samples[i];
                // A NaN fails both range tests and is also unequal to itself, which is what leads
                // it to 0.0f. Infinities are caught by the first two tests.
                samples[i] = v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : (v == v ? v : 0.0f));
            }
        }
        // With a frame size of 1024 and 300 samples left, the frame is either sent as 300 samples
        // or gets 724 samples of silence after them. Without the padding, the buffer's old
        // contents would be heard.
        if (count < frameSize) {
            if (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) {
                audioFrame->nb_samples = count;
            } else {
                for (int channel = 0; channel < audio->ch_layout.nb_channels; ++channel) {
                    std::memset(audioFrame->data[channel] + count * sizeof(float), 0,
                                (frameSize - count) * sizeof(float));
                }
            }
        }
        // The time base is one sample, so the count of samples sent before this frame is its
        // timestamp: 0, 1024, 2048 and so on for frames of 1024.
        audioFrame->pts = audioSamples;
        audioSamples += count;
        return encode(audio, audioStream, audioFrame);
    }

    // Takes the even, encoded size; readWidth, readHeight and the format context must be set
    // before. On false or an exception the objects made so far stay in State, whose destructor
    // frees them.
    bool openVideo(const Mp4VideoSettings& settings, int width, int height) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            JWLogError("Mp4Writer: the libx264 encoder is not available");
            return false;
        }
        videoStream = avformat_new_stream(format, nullptr);
        video = avcodec_alloc_context3(codec);
        if (videoStream == nullptr || video == nullptr) {
            JWLogError("Mp4Writer: out of memory setting up the video stream");
            return false;
        }
        video->width = width;
        video->height = height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // A timescale of 90000 gives ticks of 1/90000 s, so pictures may be spaced unevenly.
        // Without one, a tick is exactly one frame, 1/25 s at 25 fps, and frame indices serve as
        // timestamps.
        video->time_base = settings.timescale > 0 ? AVRational{1, settings.timescale}
                                                  : AVRational{settings.fpsDen, settings.fpsNum};
        video->framerate = AVRational{settings.fpsNum, settings.fpsDen};
        video->sample_aspect_ratio = AVRational{1, 1};
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        // The switch changes the matrix only; primaries and transfer stay BT.709. The scaler set
        // up at the end of this method must use the same matrix, or players would decode shifted
        // colours.
        video->colorspace = settings.bt601Matrix ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        video->thread_count = 0; // x264 picks its thread count from the cores
        video->log_level_offset = kEncoderLogOffset;
        // MP4 keeps the codec's parameter sets in the file's header rather than in the stream. The
        // flag must be set before avcodec_open2, which then puts them where
        // avcodec_parameters_from_context finds them.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", settings.preset.c_str(), 0);
        if (settings.keyFrameInterval > 0) {
            video->gop_size = settings.keyFrameInterval;
        }
        // drainInto derives each duration from the next packet's pts, which works only while
        // packets leave the encoder in presentation order. B-frames would break that order.
        if (settings.timescale > 0) {
            video->max_b_frames = 0;
        }
        // A bit rate takes precedence, and crf is passed on only without one.
        if (settings.bitRate > 0) {
            video->bit_rate = std::max(settings.bitRate, kMinVideoBitRate);
        } else {
            av_dict_set(&options, "crf", std::to_string(settings.crf).c_str(), 0);
        }
        errno = 0;
        const int result = avcodec_open2(video, codec, &options);
        av_dict_free(&options);
        if (result < 0) {
            throwIfNoMemory(result);
            JWLogError("Mp4Writer: the H.264 encoder refused %dx%d preset \"%s\": %s", width, height,
                       settings.preset.c_str(), errorText(result).c_str());
            return false;
        }
        // Done after the encoder is open, because opening fills in the header data that is copied
        // here.
        if (avcodec_parameters_from_context(videoStream->codecpar, video) < 0) {
            JWLogError("Mp4Writer: the video stream parameters could not be set");
            return false;
        }
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;

        videoFrame = av_frame_alloc();
        sourceFrame = av_frame_alloc();
        if (videoFrame == nullptr || sourceFrame == nullptr) {
            JWLogError("Mp4Writer: out of memory for a video frame");
            return false;
        }
        videoFrame->format = AV_PIX_FMT_YUV420P;
        videoFrame->width = width;
        videoFrame->height = height;
        videoFrame->color_primaries = AVCOL_PRI_BT709;
        videoFrame->color_trc = AVCOL_TRC_BT709;
        videoFrame->colorspace = video->colorspace;
        videoFrame->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(videoFrame, 0) < 0) {
            throw std::bad_alloc();
        }
        // Same size in and out (but for a side of 1, repeated): only the
        // colour conversion and the chroma subsampling remain. The rows read
        // are the top-left readWidth x readHeight.
        // Large pictures are converted by a few slice threads: on one thread
        // the conversion of a 720p frame costs about half of its encoding.
        scaler = sws_alloc_context();
        const int64_t pixels = static_cast<int64_t>(width) * height;
        // The limit is 230400 pixels: 320x240 is converted on one thread, 1280x720 on up to four,
        // or on two where the machine has two cores.
        const int threads = pixels >= 640 * 360 ? std::min(4, std::max(1, av_cpu_count())) : 1;
        if (scaler != nullptr) {
            av_opt_set_int(scaler, "srcw", readWidth, 0);
            av_opt_set_int(scaler, "srch", readHeight, 0);
            av_opt_set_int(scaler, "src_format", AV_PIX_FMT_RGBA, 0);
            av_opt_set_int(scaler, "dstw", width, 0);
            av_opt_set_int(scaler, "dsth", height, 0);
            av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0);
            av_opt_set_int(scaler, "threads", threads, 0);
            // The options above, the thread count among them, take effect only because they are
            // set before the context is initialised.
            if (sws_init_context(scaler, nullptr, nullptr) < 0) {
                sws_freeContext(scaler);
                scaler = nullptr;
            }
        }
        if (scaler == nullptr) {
            JWLogError("Mp4Writer: no RGBA to YUV converter for %dx%d", width, height);
            return false;
        }
        // Full-range RGB in, limited-range YUV out with the matrix the tags name.
        const int matrix = settings.bt601Matrix ? SWS_CS_ITU601 : SWS_CS_ITU709;
        // The 1 marks the source as full range and the 0 after the second table marks the output
        // as limited range. Brightness 0 with contrast and saturation of 1 << 16, which is 1.0 in
        // 16.16 fixed point, leaves the picture otherwise unchanged.
        if (sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(matrix), 0,
                                     0, 1 << 16, 1 << 16) < 0) {
            JWLogError("Mp4Writer: the RGB to YUV conversion is not available");
            return false;
        }
        return true;
    }

    bool openAudio(const Mp4AudioSettings& settings) {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (codec == nullptr) {
            JWLogError("Mp4Writer: the AAC encoder is not available");
            return false;
        }
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(codec);
        if (audioStream == nullptr || audio == nullptr) {
            JWLogError("Mp4Writer: out of memory setting up the audio stream");
            return false;
        }
        // Planar float throughout: the FIFO, the reused frame and the caller's channel arrays
        // share this layout, so samples are copied without conversion.
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = settings.sampleRate;
        av_channel_layout_default(&audio->ch_layout, settings.channels);
        audio->bit_rate = settings.bitRate;
        audio->time_base = AVRational{1, settings.sampleRate};
        audio->log_level_offset = kEncoderLogOffset;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        errno = 0;
        const int result = avcodec_open2(audio, codec, nullptr);
        if (result < 0) {
            throwIfNoMemory(result);
            JWLogError("Mp4Writer: the AAC encoder refused %d Hz, %d channels, %lld bit/s: %s", settings.sampleRate,
                       settings.channels, static_cast<long long>(settings.bitRate), errorText(result).c_str());
            return false;
        }
        if (avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) {
            JWLogError("Mp4Writer: the audio stream parameters could not be set");
            return false;
        }
        audioStream->time_base = audio->time_base;

        // The encoder's frame size is known only once it is open, so the buffers follow here. The
        // FIFO starts with room for one frame and grows when more is written.
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, audio->frame_size);
        audioFrame = av_frame_alloc();
        if (fifo == nullptr || audioFrame == nullptr) {
            JWLogError("Mp4Writer: out of memory for the audio buffer");
            return false;
        }
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = settings.sampleRate;
        audioFrame->nb_samples = audio->frame_size;
        if (av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout) < 0 ||
            av_frame_get_buffer(audioFrame, 0) < 0) {
            JWLogError("Mp4Writer: out of memory for an audio frame");
            return false;
        }
        return true;
    }
};

Mp4Writer::Mp4Writer() = default;

// Destroying an open writer still completes the file, as an MP4 without its trailer cannot be
// played. The outcome reaches only the log, so a caller who needs it calls finish first, and one
// who wants no file completed calls abandon.
Mp4Writer::~Mp4Writer() {
    if (mPhase == Phase::Open) {
        JWLogWarn("Mp4Writer: \"%s\" was not finished; finishing it now", mState->path.c_str());
        finish();
    }
}

// Drops the file without flushing the encoders or writing the trailer. State's destructor closes
// the output, and what was written so far stays on disk. The Idle phase keeps the destructor from
// finishing it and lets another file be opened.
void Mp4Writer::abandon() {
    mState.reset();
    mPhase = Phase::Idle;
    mWriteError.clear();
}

bool Mp4Writer::open(const std::string& path, const Mp4VideoSettings& video, const Mp4AudioSettings& audio) {
    return openFile(path, &video, audio);
}

bool Mp4Writer::openAudioOnly(const std::string& path, const Mp4AudioSettings& audio) {
    // Without pictures the sound is the only stream, so leaving it disabled would give a file with
    // no streams.
    if (!audio.enabled) {
        JWLogError("Mp4Writer: \"%s\" needs an audio stream", path.c_str());
        return false;
    }
    return openFile(path, nullptr, audio);
}

// Settings are checked and both encoders opened before the file is created, so a refused setting
// leaves an existing file at that path untouched. The new State stays local until the header is
// written: a failure on the way frees it and leaves the writer Idle. If another file is still
// open, the call is refused and that file carries on.
bool Mp4Writer::openFile(const std::string& path, const Mp4VideoSettings* videoSettings,
                         const Mp4AudioSettings& audio) {
    // Audio-only files take the video settings' defaults for the muxer
    // options, with the audio file brand.
    Mp4VideoSettings audioOnly;
    audioOnly.majorBrand = "M4A ";
    const Mp4VideoSettings& video = videoSettings != nullptr ? *videoSettings : audioOnly;
    const bool withVideo = videoSettings != nullptr;
    if (mPhase == Phase::Open) {
        JWLogError("Mp4Writer: \"%s\" is still open; cannot open \"%s\"", mState->path.c_str(), path.c_str());
        return false;
    }
    // A finished or failed writer can be used again; the previous file's outcome and error text
    // are forgotten here.
    mPhase = Phase::Idle;
    mState.reset();
    mWriteError.clear();

    if (path.empty()) {
        JWLogError("Mp4Writer: no output path");
        return false;
    }
    if (!Core::FileManager::isDirectory(folderOf(path))) {
        JWLogError("Mp4Writer: the folder of \"%s\" does not exist", path.c_str());
        return false;
    }
    if (withVideo && (video.width <= 0 || video.height <= 0)) {
        JWLogError("Mp4Writer: invalid picture size %dx%d", video.width, video.height);
        return false;
    }
    // 4:2:0 needs even sizes: an odd size loses its last column or row, a
    // side of 1 is repeated to 2.
    const int width = video.width == 1 ? 2 : video.width & ~1;
    const int height = video.height == 1 ? 2 : video.height & ~1;
    // The encoder refuses a larger side only as it opens, and then keeps
    // what it had copied of the settings: checked here, nothing is lost.
    if (withVideo && (width > kMaxSide || height > kMaxSide)) {
        JWLogError("Mp4Writer: picture size %dx%d is larger than the %d pixels a side H.264 encoding takes",
                   video.width, video.height, kMaxSide);
        return false;
    }
    if (withVideo && (width != video.width || height != video.height)) {
        JWLogWarn("Mp4Writer: odd picture size %dx%d; the last column/row is %s, the video is %dx%d", video.width,
                  video.height, video.width == 1 || video.height == 1 ? "dropped or a side of 1 repeated" : "dropped",
                  width, height);
    }
    if (video.fpsNum <= 0 || video.fpsDen <= 0) {
        JWLogError("Mp4Writer: invalid frame rate %d/%d", video.fpsNum, video.fpsDen);
        return false;
    }
    // A bit rate of 0 selects constant quality, and only then must crf be within range.
    if (video.bitRate < 0 || (video.bitRate == 0 && (video.crf < 0 || video.crf > kMaxCrf))) {
        JWLogError("Mp4Writer: invalid video quality (crf %d, bit rate %lld)", video.crf,
                   static_cast<long long>(video.bitRate));
        return false;
    }
    if (video.timescale < 0 || video.keyFrameInterval < 0 ||
        (!video.majorBrand.empty() && video.majorBrand.size() != 4)) {
        JWLogError("Mp4Writer: invalid time base %d, key-frame interval %d or brand \"%s\"", video.timescale,
                   video.keyFrameInterval, video.majorBrand.c_str());
        return false;
    }
    if (audio.enabled && (audio.sampleRate <= 0 || audio.channels < 1 || audio.channels > kMaxAudioChannels ||
                          audio.bitRate <= 0)) {
        JWLogError("Mp4Writer: invalid audio settings (%d Hz, %d channels, %lld bit/s)", audio.sampleRate,
                   audio.channels, static_cast<long long>(audio.bitRate));
        return false;
    }

    auto state = std::make_unique<State>();
    state->path = path;
    state->inputWidth = video.width;
    state->inputHeight = video.height;
    // For a width of 1921 this is 1920, leaving the last column unread; for a width of 1 it is 1,
    // which the scaler stretches to the encoded 2.
    state->readWidth = std::min(video.width, width);
    state->readHeight = std::min(video.height, height);
    state->timescale = video.timescale;
    // Naming the format "mp4" makes the choice independent of the path's extension. Nothing is
    // created on disk yet.
    if (avformat_alloc_output_context2(&state->format, nullptr, "mp4", path.c_str()) < 0 ||
        state->format == nullptr || (state->packet = av_packet_alloc()) == nullptr ||
        (state->audioPacket = av_packet_alloc()) == nullptr || (state->heldVideo = av_packet_alloc()) == nullptr) {
        JWLogError("Mp4Writer: the MPEG-4 muxer is not available");
        return false;
    }
    if ((withVideo && !state->openVideo(video, width, height)) || (audio.enabled && !state->openAudio(audio))) {
        return false;
    }
    // Only now is the file created. The "file:" prefix keeps a path that
    // looks like a URL from reaching another protocol.
    int result = avio_open(&state->format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        JWLogError("Mp4Writer: cannot create \"%s\": %s", path.c_str(), errorText(result).c_str());
        return false;
    }
    AVDictionary* muxerOptions = nullptr;
    if (!video.majorBrand.empty()) {
        av_dict_set(&muxerOptions, "brand", video.majorBrand.c_str(), 0);
    }
    if (video.fastStart) {
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    if (!video.description.empty()) {
        av_dict_set(&state->format->metadata, "description", video.description.c_str(), 0);
    }
    // Both streams must have been added and described by now, since the header fixes them. It may
    // also change their time bases, which drainInto and writeHeldVideo allow for.
    result = avformat_write_header(state->format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) {
        JWLogError("Mp4Writer: cannot write the header of \"%s\": %s", path.c_str(), errorText(result).c_str());
        return false;
    }
    state->headerWritten = true;
    mState = std::move(state);
    mPhase = Phase::Open;
    return true;
}

bool Mp4Writer::appendVideoFrame(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t frameIndex) {
    // The phase is tested first because there is no State to ask unless a file is open. Otherwise
    // the call falls through to appendPicture, which reports the reason.
    if (mPhase == Phase::Open && mState->timescale > 0) {
        return appendVideoFrameAt(rgba, strideBytes, topRowFirst, mState->frameTime(frameIndex));
    }
    return appendPicture(rgba, strideBytes, topRowFirst, frameIndex);
}

// Takes the time in ticks of 1/timescale, so pictures need not be evenly spaced. A file without a
// timescale counts in frames, and ticks would be misread as indices.
bool Mp4Writer::appendVideoFrameAt(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t time) {
    if (mPhase == Phase::Open && mState->timescale <= 0) {
        JWLogError("Mp4Writer: \"%s\" has no time base of its own; append frame indices", mState->path.c_str());
        return false;
    }
    return appendPicture(rgba, strideBytes, topRowFirst, time);
}

bool Mp4Writer::appendPicture(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t frameIndex) {
    // The order matters: the first check ensures that mState exists before it is used, and the
    // time is recorded only in encodePicture. A picture that cannot be converted therefore does
    // not use up its index.
    return canAppendPicture(frameIndex) &&
           convertPicture(rgba, strideBytes, topRowFirst, mState->videoFrame) &&
           encodePicture(mState->videoFrame, frameIndex);
}

bool Mp4Writer::canAppendPicture(int64_t frameIndex) const {
    if (mPhase != Phase::Open) {
        JWLogError("Mp4Writer: cannot append a video frame: %s",
                   mPhase == Phase::Idle ? "no file is open" : "the file is finished");
        return false;
    }
    const State& state = *mState;
    if (state.video == nullptr) {
        JWLogError("Mp4Writer: \"%s\" has no video stream", state.path.c_str());
        return false;
    }
    if (state.broken) {
        JWLogError("Mp4Writer: \"%s\" failed earlier; frame %lld dropped", state.path.c_str(),
                   static_cast<long long>(frameIndex));
        return false;
    }
    // Gaps are allowed, repeats and steps back are not: after 5, both 4 and 5 are refused and 8 is
    // accepted. With a time base of its own, the values compared are ticks.
    if (frameIndex < 0 || frameIndex <= state.lastFrameIndex) {
        JWLogError("Mp4Writer: frame index %lld is negative or not after the last one (%lld)",
                   static_cast<long long>(frameIndex), static_cast<long long>(state.lastFrameIndex));
        return false;
    }
    return true;
}

// The caller owns the returned frame and frees it with av_frame_free. Together with convertPicture
// and appendConvertedPicture it lets conversion and encoding run as separate steps, with several
// pictures under way. Size, format and colour tags are those of the encoder's own frame.
AVFrame* Mp4Writer::newPicture() const {
    if (mPhase != Phase::Open || mState->videoFrame == nullptr) {
        return nullptr;
    }
    const AVFrame* model = mState->videoFrame;
    AVFrame* picture = av_frame_alloc();
    if (picture == nullptr) {
        throw std::bad_alloc();
    }
    picture->format = model->format;
    picture->width = model->width;
    picture->height = model->height;
    picture->color_primaries = model->color_primaries;
    picture->color_trc = model->color_trc;
    picture->colorspace = model->colorspace;
    picture->color_range = model->color_range;
    if (av_frame_get_buffer(picture, 0) < 0) {
        av_frame_free(&picture);
        throw std::bad_alloc();
    }
    return picture;
}

// Works with the scaler and sourceFrame in State without a lock, so two conversions for one writer
// must not overlap. The caller's pixels are needed only until this returns.
bool Mp4Writer::convertPicture(const uint8_t* rgba, int strideBytes, bool topRowFirst, AVFrame* picture) {
    if (mPhase != Phase::Open || mState->video == nullptr || picture == nullptr) {
        JWLogError("Mp4Writer: no video stream to convert a picture for");
        return false;
    }
    State& state = *mState;
    if (rgba == nullptr) {
        JWLogError("Mp4Writer: the video frame has no pixels");
        return false;
    }
    // The whole input row must fit, even the column an odd width drops: 1921 pixels need at least
    // 7684 bytes. This also refuses a negative stride; bottom-up pictures are told by topRowFirst
    // instead.
    if (strideBytes < state.inputWidth * 4) {
        JWLogError("Mp4Writer: row stride %d bytes is below a row of %d pixels", strideBytes, state.inputWidth);
        return false;
    }
    // An encoder that still holds the picture gets it kept: the conversion
    // then goes into a buffer of its own.
    const int result = av_frame_make_writable(picture);
    if (result == AVERROR(ENOMEM)) {
        throw std::bad_alloc();
    }
    if (result < 0) {
        JWLogError("Mp4Writer: no video buffer: %s", errorText(result).c_str());
        return false;
    }
    // Bottom-up rows are read from the last row backwards; either way the
    // picture's last row (the one an odd height drops) is never read. The
    // frame API converts on the scaler's slice threads (the plain call uses
    // one); the pixels are lent to it, not copied.
    AVFrame* source = state.sourceFrame;
    av_frame_unref(source);
    source->format = AV_PIX_FMT_RGBA;
    source->width = state.readWidth;
    source->height = state.readHeight;
    source->data[0] = const_cast<uint8_t*>(rgba);
    source->linesize[0] = strideBytes;
    if (!topRowFirst) {
        // With 1081 rows the pointer starts at row 1080 in memory, the picture's top, and steps
        // backwards. The 1080 rows read end at row 1, so row 0, the picture's bottom, is the one
        // left out.
        source->data[0] = const_cast<uint8_t*>(rgba) + static_cast<ptrdiff_t>(state.inputHeight - 1) * strideBytes;
        source->linesize[0] = -strideBytes;
    }
    // The frame needs a reference-counted buffer, or referring to it inside the scaler would copy
    // the pixels. The buffer spans the whole block from its lowest address whichever way the rows
    // run, and its empty release function leaves the memory to the caller.
    source->buf[0] = av_buffer_create(
        const_cast<uint8_t*>(rgba), static_cast<size_t>(strideBytes) * static_cast<size_t>(state.inputHeight),
        [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    const int converted =
        source->buf[0] != nullptr ? sws_scale_frame(state.scaler, picture, source) : AVERROR(ENOMEM);
    // Released before the result is examined, so that no path out of here leaves State pointing at
    // the caller's pixels.
    av_frame_unref(source);
    if (converted == AVERROR(ENOMEM)) {
        throw std::bad_alloc();
    }
    if (converted < 0) {
        JWLogError("Mp4Writer: a video frame could not be converted: %s", errorText(converted).c_str());
        return false;
    }
    return true;
}

bool Mp4Writer::appendConvertedPicture(AVFrame* picture, int64_t frameIndex) {
    const bool ownTimes = mPhase == Phase::Open && mState->video != nullptr && mState->timescale > 0;
    // Takes a frame index, not ticks, and converts it before the check, because lastFrameIndex is
    // in ticks when the file has a time base of its own.
    const int64_t pts = ownTimes ? mState->frameTime(frameIndex) : frameIndex;
    if (picture == nullptr) {
        JWLogError("Mp4Writer: video frame %lld has no picture", static_cast<long long>(frameIndex));
        return false;
    }
    return canAppendPicture(pts) && encodePicture(picture, pts);
}

// Expects canAppendPicture to have accepted pts. The encoder takes its own reference to the
// picture, so the frame stays the caller's; convertPicture gives it a new buffer if the old one is
// still in use.
bool Mp4Writer::encodePicture(AVFrame* picture, int64_t pts) {
    State& state = *mState;
    picture->pts = pts;
    state.lastFrameIndex = pts;
    return state.encode(state.video, state.videoStream, picture);
}

bool Mp4Writer::appendAudio(const float* const* planar, int frames) {
    if (mPhase != Phase::Open) {
        JWLogError("Mp4Writer: cannot append audio: %s",
                   mPhase == Phase::Idle ? "no file is open" : "the file is finished");
        return false;
    }
    State& state = *mState;
    if (state.audio == nullptr) {
        JWLogError("Mp4Writer: \"%s\" has no audio stream", state.path.c_str());
        return false;
    }
    if (state.broken) {
        JWLogError("Mp4Writer: \"%s\" failed earlier; audio dropped", state.path.c_str());
        return false;
    }
    if (frames < 0 || (frames > 0 && planar == nullptr)) {
        JWLogError("Mp4Writer: invalid audio block (%d frames)", frames);
        return false;
    }
    if (frames == 0) {
        return true;
    }
    // Every channel is checked before anything is written, so a refused block leaves the FIFO as
    // it was.
    for (int channel = 0; channel < state.audio->ch_layout.nb_channels; ++channel) {
        if (planar[channel] == nullptr) {
            JWLogError("Mp4Writer: audio channel %d is missing", channel);
            return false;
        }
    }
    // The FIFO only reads the samples; its interface is not const-correct.
    void** data = reinterpret_cast<void**>(const_cast<float**>(planar));
    if (av_audio_fifo_write(state.fifo, data, frames) != frames) {
        throw std::bad_alloc();
    }
    // Blocks may have any length. With a frame size of 1024, a block of 1500 samples encodes one
    // frame and leaves 476; a second such block makes 1976, encodes one more and leaves 952. The
    // remainder waits for the next block or for finishAt.
    while (av_audio_fifo_size(state.fifo) >= state.audio->frame_size) {
        if (!state.encodeAudioFrame()) {
            return false;
        }
    }
    return true;
}

bool Mp4Writer::finish() {
    return finishAt(-1);
}

// Empties the FIFO, flushes both encoders, writes the held picture, then the trailer, and closes
// the file. endTime is in ticks and counts only with a timescale; a negative one means no given
// end. Calling it again repeats the first outcome without touching the file. No other thread may
// still be appending, as State is destroyed here.
bool Mp4Writer::finishAt(int64_t endTime) {
    switch (mPhase) {
    case Phase::Finished:
        return true;
    case Phase::FinishFailed:
        return false;
    case Phase::Idle:
        JWLogError("Mp4Writer: finish without an open file");
        return false;
    case Phase::Open:
        break;
    }
    State& state = *mState;
    if (!state.broken && state.audio != nullptr) {
        if (av_audio_fifo_size(state.fifo) > 0) {
            // The result shows in broken, which is tested next.
            state.encodeAudioFrame();
        }
        if (!state.broken) {
            state.encode(state.audio, state.audioStream, nullptr);
        }
    }
    if (!state.broken && state.video != nullptr) {
        state.encode(state.video, state.videoStream, nullptr);
    }
    // This has to follow the flush above: only then is the packet still held certain to be the
    // last one.
    if (!state.broken && state.video != nullptr && state.timescale > 0) {
        // Such an end is logged but does not fail the file; writeHeldVideo then gives the last
        // picture a single tick.
        if (endTime >= 0 && endTime <= state.lastFrameIndex) {
            JWLogError("Mp4Writer: the end %lld of \"%s\" is not after its last picture (%lld)",
                       static_cast<long long>(endTime), state.path.c_str(),
                       static_cast<long long>(state.lastFrameIndex));
        }
        // Without an end the last picture lasts one nominal frame.
        const int64_t end = endTime >= 0 ? endTime
                                         : state.lastFrameIndex + av_rescale_q(1, av_inv_q(state.video->framerate),
                                                                               state.video->time_base);
        state.writeHeldVideo(end);
    }
    bool ok = !state.broken;
    // Written after an earlier failure too, to complete the file with what it holds. As ok starts
    // from the broken flag, a successful trailer does not turn such a file into a success.
    const int result = av_write_trailer(state.format);
    if (result < 0) {
        JWLogError("Mp4Writer: cannot complete \"%s\": %s", state.path.c_str(), errorText(result).c_str());
        state.noteWriteError(result);
        ok = false;
    }
    // Closing writes out what is still buffered, so a full disk may show only here.
    const int closed = avio_closep(&state.format->pb);
    if (closed < 0) {
        JWLogError("Mp4Writer: cannot close \"%s\": %s", state.path.c_str(), errorText(closed).c_str());
        state.noteWriteError(closed);
        ok = false;
    }
    {
        std::lock_guard<std::mutex> lock(state.writeErrorMutex);
        // Kept beyond State, which is destroyed next, so that writeError() can still answer after
        // the file is finished.
        mWriteError = state.writeError;
    }
    mState.reset();
    mPhase = ok ? Phase::Finished : Phase::FinishFailed;
    return ok;
}

std::string Mp4Writer::writeError() const {
    if (mState != nullptr) {
        // The reason can be asked for while another thread is appending and may be setting it,
        // hence the lock and the returned copy.
        std::lock_guard<std::mutex> lock(mState->writeErrorMutex);
        return mState->writeError;
    }
    return mWriteError;
}

bool Mp4Writer::isOpen() const {
    return mPhase == Phase::Open;
}

int Mp4Writer::encodedWidth() const {
    // The even size the encoder uses, so 1920 for an input of 1921. It is 0 for an audio-only file
    // and once the file is finished.
    return mState != nullptr && mState->video != nullptr ? mState->video->width : 0;
}

int Mp4Writer::encodedHeight() const {
    return mState != nullptr && mState->video != nullptr ? mState->video->height : 0;
}

// Tries a whole rate, then n * 1000/1001, then thousandths. On false, num and den are left as they
// were. The limit of 1.0e6 keeps the products below, about 1.0e9 at most, within an int.
bool Mp4Writer::rateFromFps(double fps, int& num, int& den) {
    if (!std::isfinite(fps) || fps <= 0.0 || fps > 1.0e6) {
        return false;
    }
    const double whole = std::round(fps);
    // Whole rates must be tried first: 4 fps is within 0.005 of 4000/1001, about 3.996, and would
    // be taken for that by the next test.
    if (whole >= 1.0 && std::fabs(fps - whole) < 1.0e-3) {
        num = static_cast<int>(whole);
        den = 1;
        return true;
    }
    // 29.97 stands for 30000/1001: within 0.005 of some n * 1000/1001.
    const double ntsc = std::round(fps * 1.001);
    if (ntsc >= 1.0 && std::fabs(fps - ntsc * 1000.0 / 1001.0) < 5.0e-3) {
        num = static_cast<int>(ntsc) * 1000;
        den = 1001;
        return true;
    }
    const int thousandths = static_cast<int>(std::lround(fps * 1000.0));
    // A rate below 0.0005 rounds to zero thousandths and has no usable fraction.
    if (thousandths <= 0) {
        return false;
    }
    // 12.5 fps is 12500 thousandths; the common divisor 500 reduces 12500/1000 to 25/2.
    const int divisor = std::gcd(thousandths, 1000);
    num = thousandths / divisor;
    den = 1000 / divisor;
    return true;
}

} // namespace Platform
} // namespace Orvane
