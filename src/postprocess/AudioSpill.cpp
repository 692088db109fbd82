/*
 * Decodes a file's first audio track into raw stereo float and reads it back in reverse. decode()
 * does the demuxing, decoding and resampling and hands each converted block to a sink; it is
 * static and touches no object state. fill() is decode() with a sink that appends the blocks to
 * the spill file and counts the frames in mFrames. readReversed() then seeks in that file, with
 * mFrames as its upper bound, so fill() has to come first.
 */
#include "postprocess/AudioSpill.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "media/SampleCountCheck.h"

namespace {

std::string spillErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Owns the FFmpeg objects of one decode() call. The free functions accept pointers that are still
// null, so decode() can return early at any stage without cleanup of its own.
struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoding() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

} // namespace

// Measures bytes, not time: a read position of 3 MB in a 12 MB file gives 0.25.
float AudioSpill::readFraction(AVFormatContext* format) {
    const int64_t size = format->pb != nullptr ? avio_size(format->pb) : -1;
    if (size <= 0) {
        return 0.0f;
    }
    return static_cast<float>(std::min(1.0, static_cast<double>(avio_tell(format->pb)) / static_cast<double>(size)));
}

AudioSpill::AudioSpill(std::string spillPath) : mPath(std::move(spillPath)) {}

AudioSpill::~AudioSpill() {
    if (mFile != nullptr) {
        std::fclose(mFile);
    }
    if (!mPath.empty()) {
        std::remove(mPath.c_str());
    }
}

bool AudioSpill::decode(const std::string& input, const std::atomic<bool>& cancel, std::atomic<float>* progress,
                        const BlockSink& sink, std::string& error) {
    // A few kilobytes may declare millions of samples, which FFmpeg would
    // index one by one while opening the file.
    if (!Orvane::Core::declaredSamplesFitFile(input)) {
        error = "the file declares more samples than it holds";
        return false;
    }
    Decoding d;
    // Only local files: the path comes from the caller's arguments.
    const std::string url = "file:" + input;
    int result = avformat_open_input(&d.format, url.c_str(), nullptr, nullptr);
    if (result < 0 || avformat_find_stream_info(d.format, nullptr) < 0) {
        // A failed open keeps its own code for the text; a failed stream search is reported as
        // invalid data.
        error = spillErrorText(result < 0 ? result : AVERROR_INVALIDDATA);
        return false;
    }
    int stream = -1;
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        if (d.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            stream = static_cast<int>(i);
            break;
        }
    }
    if (stream < 0) {
        return true;
    }
    const AVCodecParameters* par = d.format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    d.codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    if (d.codec == nullptr || avcodec_parameters_to_context(d.codec, par) < 0 ||
        avcodec_open2(d.codec, decoder, nullptr) < 0) {
        error = "cannot decode the audio track";
        return false;
    }
    std::vector<float> interleaved;
    // Resamples one decoded frame and passes the result to the sink. The resampler is built from
    // the first frame, whose real format and rate are known by then. A null frame flushes the
    // samples the resampler still holds, and may be passed only once d.swr exists, since the setup
    // reads the frame.
    auto convert = [&](const AVFrame* frame) -> bool {
        if (d.swr == nullptr) {
            AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout inLayout;
            // Some streams give a channel count without saying which speakers they are. The
            // resampler needs a layout, so the default one for that count is taken, with at least
            // one channel.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0) {
                av_channel_layout_default(&inLayout, std::max(1, d.codec->ch_layout.nb_channels));
            } else {
                av_channel_layout_copy(&inLayout, &frame->ch_layout);
            }
            const int ok = swr_alloc_set_opts2(&d.swr, &outLayout, AV_SAMPLE_FMT_FLT, kSampleRate, &inLayout,
                                               static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                               nullptr);
            av_channel_layout_uninit(&inLayout);
            if (ok < 0 || swr_init(d.swr) < 0) {
                return false;
            }
        }
        // An upper bound that includes samples held back from earlier calls, so the output always
        // fits. For example, 1024 frames at 22050 Hz become about 2048 here, and each takes two
        // floats.
        const int room = swr_get_out_samples(d.swr, frame != nullptr ? frame->nb_samples : 0);
        if (room <= 0) {
            return true;
        }
        interleaved.resize(static_cast<size_t>(room) * kChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(interleaved.data());
        const int got = swr_convert(d.swr, &out, room, frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                    frame != nullptr ? frame->nb_samples : 0);
        // Zero frames is no failure: the resampler may keep a short input until more arrives. The
        // sink is not called for an empty block.
        return got == 0 || (got > 0 && sink(interleaved.data(), got));
    };
    // One packet can yield no frame or several, so the decoder is emptied after each one. The
    // frame is released before the result is checked, which covers the failing path too.
    auto drain = [&]() -> bool {
        while (avcodec_receive_frame(d.codec, d.frame) == 0) {
            const bool ok = convert(d.frame);
            av_frame_unref(d.frame);
            if (!ok) {
                return false;
            }
        }
        return true;
    };
    // Keeps a reason the sink has already written. In fill() the sink's mError and this error are
    // the same string, so a full disk is not reported as a conversion failure.
    auto failed = [&error]() {
        if (error.empty()) {
            error = "cannot convert the sound";
        }
        return false;
    };
    while (!cancel.load()) {
        result = av_read_frame(d.format, d.packet);
        if (result == AVERROR_EOF) {
            break;
        }
        if (result < 0) {
            error = spillErrorText(result);
            return false;
        }
        if (d.packet->stream_index == stream) {
            avcodec_send_packet(d.codec, d.packet);
        }
        av_packet_unref(d.packet);
        if (!drain()) {
            return failed();
        }
        if (progress != nullptr) {
            progress->store(readFraction(d.format));
        }
    }
    // The loop ends at the end of the input or on cancel, and this tells the two apart. A cancel
    // that arrives just after the last packet still counts.
    if (cancel.load()) {
        error = "cancelled";
        return false;
    }
    // The null packet makes the decoder give up its delayed frames; the resampler is flushed after
    // them because they pass through it as well. Without both steps the end of the sound would be
    // missing. d.swr is still null when no frame was ever decoded.
    avcodec_send_packet(d.codec, nullptr);
    if (!drain() || (d.swr != nullptr && !convert(nullptr))) {
        return failed();
    }
    return true;
}

bool AudioSpill::fill(const std::string& input, const std::atomic<bool>& cancel, std::atomic<float>* progress) {
    auto spill = [this](const float* interleaved, int frames) {
        // Opened at the first block, so an input without sound creates no file. The mode allows
        // reading too, because readReversed() uses the same handle.
        if (mFile == nullptr && (mFile = std::fopen(mPath.c_str(), "w+b")) == nullptr) {
            mError = "cannot write " + mPath + ": " + std::strerror(errno);
            return false;
        }
        // The item size is one whole stereo frame (8 bytes), so the return value counts frames,
        // and mFrames grows only after a complete write.
        if (std::fwrite(interleaved, sizeof(float) * kChannels, static_cast<size_t>(frames), mFile) !=
            static_cast<size_t>(frames)) {
            mError = "cannot write " + mPath + ": " + std::strerror(errno);
            return false;
        }
        mFrames += frames;
        return true;
    };
    if (!decode(input, cancel, progress, spill, mError)) {
        return false;
    }
    // Buffered data may reach the disk only here, so a write error can first show up at this
    // point.
    if (mFile != nullptr && std::fflush(mFile) != 0) {
        mError = "cannot write " + mPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// With end 10 and count 4, frames 6 to 9 are read from byte 48 on; left[0] then holds frame 9 and
// left[3] frame 6. To play a whole track backwards, start with end at frames() and lower it by
// count after each call.
bool AudioSpill::readReversed(int64_t end, int count, std::vector<float>& left, std::vector<float>& right) {
    if (mFile == nullptr || count <= 0 || end - count < 0 || end > mFrames) {
        return false;
    }
    mBlock.resize(static_cast<size_t>(count) * kChannels);
    // Computed in 64 bits: at 352800 bytes a second the offset passes the 32-bit signed range
    // after about 101 minutes of sound.
    const long long offset = static_cast<long long>(end - count) * kChannels * static_cast<long long>(sizeof(float));
    if (fseeko(mFile, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(mBlock.data(), sizeof(float) * kChannels, static_cast<size_t>(count), mFile) !=
            static_cast<size_t>(count)) {
        return false;
    }
    left.resize(static_cast<size_t>(count));
    right.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const size_t from = static_cast<size_t>(count - 1 - i) * kChannels;
        left[static_cast<size_t>(i)] = mBlock[from];
        right[static_cast<size_t>(i)] = mBlock[from + 1];
    }
    return true;
}
