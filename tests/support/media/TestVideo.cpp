/*
 * Encodes small movies and tone files with the FFmpeg libraries and offers helpers to inspect
 * them. writeTestVideo paints each picture in RGB as a flat colour or a 12-cell code of its index,
 * converts it with swscale and passes it to an Encoder, which hands finished packets to the muxer.
 * Audio is topped up after each picture so that the tracks advance together. Streams and codecs
 * are set up first, then the file and header; encoders are flushed before the trailer.
 * readIndexPattern turns decoded pixels back into the index.
 */
#include "TestVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "ScopedTempDir.h"
#include "TestAudio.h"

namespace Orvane {
namespace Test {

namespace {

// Four columns by three rows give 12 bits, so indices 0 to 4095 are distinct and 4096 looks like 0
// again. Drawing and reading share these constants and must agree.
constexpr int kColumns = 4;
constexpr int kRows = 3;

// Mixes position and frame number into a repeatable value: the same arguments give the same noise
// on each run, with no generator state. The arithmetic is unsigned so that overflow simply wraps.
uint32_t noiseAt(int x, int y, int frame) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(frame) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

bool supportsFormat(const AVCodec* codec, AVPixelFormat format) {
    // An encoder without a list states no restriction, so it counts as supporting any format.
    if (codec->pix_fmts == nullptr) {
        return true;
    }
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == format) {
            return true;
        }
    }
    return false;
}

AVPixelFormat choosePixelFormat(const AVCodec* codec, int width, int height) {
    // YUV420P halves the colour planes in both directions, so it is used only when both sides are
    // even; 640 x 481 goes on to the 4:4:4 check.
    const bool even = width % 2 == 0 && height % 2 == 0;
    if (even && supportsFormat(codec, AV_PIX_FMT_YUV420P)) {
        return AV_PIX_FMT_YUV420P;
    }
    if (supportsFormat(codec, AV_PIX_FMT_YUV444P)) {
        return AV_PIX_FMT_YUV444P;
    }
    if (codec->pix_fmts == nullptr) {
        return AV_PIX_FMT_RGB24;
    }
    return codec->pix_fmts[0];
}

// One encoder feeding one stream of the output.
struct Encoder {
    // The context is owned here and freed by the destructor; the stream belongs to the output's
    // format context and goes with it.
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;

    ~Encoder() { avcodec_free_context(&context); }

    // Sends a frame (null flushes) and writes every packet that comes out.
    bool send(AVFormatContext* output, AVFrame* frame) {
        if (avcodec_send_frame(context, frame) < 0) {
            return false;
        }
        AVPacket* packet = av_packet_alloc();
        bool ok = packet != nullptr;
        // One frame may yield no packet or several, since encoders hold pictures back. The loop
        // runs until the encoder asks for more input or, after a flush, reports its end; both
        // count as success.
        while (ok) {
            const int result = avcodec_receive_packet(context, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                break;
            }
            if (result < 0) {
                ok = false;
                break;
            }
            // The encoder counts in its own time base, but the muxer may have chosen another when
            // the header was written. At 1/25 a timestamp of 3 becomes 1536 in a stream that
            // counts in 1/12800.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves the packet blank, so the next round
            // can reuse it.
            ok = av_interleaved_write_frame(output, packet) >= 0;
        }
        av_packet_free(&packet);
        return ok;
    }
};

// Adds a stereo stream in the container's default audio codec and opens its encoder. It must run
// before the header is written, because the muxer needs the stream's parameters by then.
bool openAudio(AVFormatContext* output, Encoder& audio, int sampleRate) {
    AVCodecID id = output->oformat->audio_codec;
    if (id == AV_CODEC_ID_NONE) {
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr || codec->sample_fmts == nullptr) {
        return false;
    }
    audio.stream = avformat_new_stream(output, nullptr);
    audio.context = avcodec_alloc_context3(codec);
    if (audio.stream == nullptr || audio.context == nullptr) {
        return false;
    }
    // The encoder's first listed format is taken as it is. fillTone has to be able to write it:
    // float, 16-bit and 32-bit integers are handled, interleaved or planar, and others fail at the
    // first frame.
    audio.context->sample_fmt = codec->sample_fmts[0];
    audio.context->sample_rate = sampleRate;
    av_channel_layout_default(&audio.context->ch_layout, 2);
    audio.context->bit_rate = 64000;
    audio.context->time_base = AVRational{1, sampleRate};
    // Some containers keep codec headers in the file header rather than in the packets. The flag
    // takes effect only if it is set before the encoder is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        audio.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(audio.context, codec, nullptr) < 0) {
        return false;
    }
    audio.stream->time_base = audio.context->time_base;
    // Copied after opening, because the encoder fills in its frame size and header data there.
    return avcodec_parameters_from_context(audio.stream->codecpar, audio.context) >= 0;
}

// Fills an audio frame with a 440 Hz tone starting at sample `start`.
bool fillTone(AVCodecContext* context, AVFrame* frame, int64_t start, int samples) {
    // Format, sample count and channel layout come first: av_frame_get_buffer works out the buffer
    // size from them.
    frame->format = context->sample_fmt;
    frame->sample_rate = context->sample_rate;
    frame->nb_samples = samples;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 ||
        av_frame_get_buffer(frame, 0) < 0) {
        return false;
    }
    const int channels = context->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(context->sample_fmt);
    for (int i = 0; i < samples; ++i) {
        // The phase follows the absolute sample number rather than the position in the frame, so
        // the tone runs on without a click where two frames meet. The peak is a quarter of full
        // scale.
        const double value =
            0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(start + i) / context->sample_rate);
        for (int c = 0; c < channels; ++c) {
            // Planar formats have one buffer per channel; interleaved ones share the first. In
            // interleaved stereo, sample 10 of channel 1 lies at 10 * 2 + 1 = 21.
            const int plane = planar ? c : 0;
            const int at = planar ? i : i * channels + c;
            switch (context->sample_fmt) {
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(frame->data[plane])[at] = static_cast<float>(value);
                break;
            case AV_SAMPLE_FMT_S16P:
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(frame->data[plane])[at] = static_cast<int16_t>(value * 32767.0);
                break;
            case AV_SAMPLE_FMT_S32P:
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<int32_t*>(frame->data[plane])[at] =
                    static_cast<int32_t>(value * 2147483647.0);
                break;
            default:
                return false;
            }
        }
    }
    // The time base is one over the sample rate, so the sample number is the timestamp.
    frame->pts = start;
    return true;
}

// Writes audio frames of the encoder up to `untilSeconds`: whole frames only,
// unless `last` lets a short final frame end the stream there.
bool writeAudioUntil(AVFormatContext* output, Encoder& audio, int64_t& written, double untilSeconds,
                     bool last) {
    // A frame size of 0 means that the encoder takes any number of samples; 1024 is then used as a
    // convenient block.
    const bool variable = audio.context->frame_size <= 0 ||
                          (audio.context->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int frameSize = audio.context->frame_size > 0 ? audio.context->frame_size : 1024;
    const int64_t until = static_cast<int64_t>(untilSeconds * audio.context->sample_rate);
    // `written` belongs to the caller and carries over between calls. At 25 pictures a second and
    // 44100 Hz the first limit is 1764: with fixed frames of 1024 one is written and the second,
    // which would reach 2048, waits. At the next limit, 3528, two more fit and the total is 3072.
    while (written < until) {
        int samples = frameSize;
        if (written + samples > until) {
            // An encoder with fixed frames accepts a short one only as its last, so before the
            // final call the remainder is left for later.
            if (!last && !variable) {
                break;
            }
            samples = static_cast<int>(until - written);
        }
        AVFrame* frame = av_frame_alloc();
        const bool ok =
            frame != nullptr && fillTone(audio.context, frame, written, samples) && audio.send(output, frame);
        av_frame_free(&frame);
        if (!ok) {
            return false;
        }
        written += samples;
    }
    return true;
}

// Owns the output's format context, so that an early return releases it. The file is closed first,
// because freeing the context does not close it; formats flagged as needing no file are left
// alone.
class OutputFile {
public:
    ~OutputFile() {
        if (mContext != nullptr) {
            if (mContext->pb != nullptr && !(mContext->oformat->flags & AVFMT_NOFILE)) {
                avio_closep(&mContext->pb);
            }
            avformat_free_context(mContext);
        }
    }
    AVFormatContext* mContext = nullptr;
};

} // namespace

// Paints the index as black and white cells, bit 0 at the top left and rising along each row.
// Index 5 is binary 101, so the first and third cells of the top row are white. Pixels need at
// least three channels; a fourth is filled as opaque alpha.
void drawIndexPattern(uint8_t* pixels, int width, int height, int stride, int channels, int index) {
    for (int y = 0; y < height; ++y) {
        const int row = std::min(kRows - 1, y * kRows / height);
        uint8_t* line = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int column = std::min(kColumns - 1, x * kColumns / width);
            const int bit = row * kColumns + column;
            const uint8_t value = ((index >> bit) & 1) ? 255 : 0;
            uint8_t* p = line + static_cast<size_t>(x) * channels;
            p[0] = p[1] = p[2] = value;
            if (channels == 4) {
                p[3] = 255;
            }
        }
    }
}

// Recovers the index from four-byte pixels by averaging the centre of each cell, or answers -1 as
// soon as one cell is neither clearly dark nor clearly bright. Cell borders are avoided because
// scaling and compression blur them.
int readIndexPattern(const uint8_t* pixels, int width, int height, int stride, bool bottomUp) {
    int index = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // The middle half of the cell.
            const int x0 = column * width / kColumns;
            const int x1 = (column + 1) * width / kColumns;
            const int y0 = row * height / kRows;
            const int y1 = (row + 1) * height / kRows;
            // With a width of 16, column 1 spans 4 to 8 and pixels 5 and 6 are read. The max below
            // keeps at least one pixel when a cell is too small to have a middle.
            const int xa = x0 + (x1 - x0) / 4;
            const int xb = std::max(xa + 1, x1 - (x1 - x0) / 4);
            const int ya = y0 + (y1 - y0) / 4;
            const int yb = std::max(ya + 1, y1 - (y1 - y0) / 4);
            long sum = 0;
            long count = 0;
            for (int y = ya; y < yb; ++y) {
                const int stored = bottomUp ? height - 1 - y : y;
                const uint8_t* line = pixels + static_cast<size_t>(stored) * stride;
                for (int x = xa; x < xb; ++x) {
                    const uint8_t* p = line + static_cast<size_t>(x) * 4;
                    // Only the first three bytes count, so red and blue may be swapped and alpha
                    // may hold anything.
                    sum += p[0] + p[1] + p[2];
                    count += 3;
                }
            }
            const long mean = count > 0 ? sum / count : 0;
            // The limits split 0 to 255 into thirds: above 170 sets the bit, below 85 leaves it
            // clear, and a mean from 85 to 170 rejects the picture.
            if (mean > 170) {
                index |= 1 << (row * kColumns + column);
            } else if (mean >= 85) {
                return -1;
            }
        }
    }
    return index;
}

// Shorthand that fills a parameter struct and forwards it; fields not named here keep the struct's
// defaults.
bool writeTestVideo(const std::string& path, int width, int height, double fps, int frames,
                    const std::string& codec, bool withAudio, int rotation) {
    TestVideoParams params;
    params.width = width;
    params.height = height;
    params.fps = fps;
    params.frames = frames;
    params.codec = codec;
    params.withAudio = withAudio;
    params.rotation = rotation;
    return writeTestVideo(path, params);
}

// Keeps the encoders' statistics out of the test output.
class QuietLog {
public:
    // The log level is global to the library, so the old one is remembered and put back on each
    // way out of the writers.
    QuietLog() : mLevel(av_log_get_level()) { av_log_set_level(AV_LOG_ERROR); }
    ~QuietLog() { av_log_set_level(mLevel); }

private:
    int mLevel;
};

bool writeTestVideo(const std::string& path, const TestVideoParams& params) {
    QuietLog quiet;
    if (params.width <= 0 || params.height <= 0 || params.fps <= 0.0 || params.frames <= 0) {
        return false;
    }
    // Declared before the encoders, so it is destroyed after them and their stream pointers do not
    // outlive the format context.
    OutputFile file;
    // The container is guessed from the extension of the path.
    if (avformat_alloc_output_context2(&file.mContext, nullptr, nullptr, path.c_str()) < 0) {
        return false;
    }
    AVFormatContext* output = file.mContext;
    const AVCodec* codec = avcodec_find_encoder_by_name(params.codec.c_str());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
        return false;
    }
    Encoder video;
    video.stream = avformat_new_stream(output, nullptr);
    video.context = avcodec_alloc_context3(codec);
    if (video.stream == nullptr || video.context == nullptr) {
        return false;
    }
    AVCodecContext* c = video.context;
    // The rate becomes a fraction: 12.5 gives 25/2 and a time base of 2/25. One tick is then one
    // picture, so timestamps are plain frame numbers.
    const AVRational rate = av_d2q(params.fps, 1 << 20);
    c->width = params.width;
    c->height = params.height;
    c->framerate = rate;
    c->time_base = av_inv_q(rate);
    c->pix_fmt = choosePixelFormat(codec, params.width, params.height);
    if (params.gopSize > 0) {
        c->gop_size = params.gopSize;
    }
    c->thread_count = 1;
    // Tagged BT.601, the matrix the RGB to YUV conversion below uses.
    c->colorspace = AVCOL_SPC_BT470BG;
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (params.codec == "libx264") {
        av_dict_set(&options, "preset", "veryfast", 0);
        // A lower crf means finer quality. Textured pictures get the coarser 23, others 12.
        av_dict_set(&options, "crf", params.textured ? "23" : "12", 0);
    } else if (params.codec == "mpeg4" || params.codec == "mjpeg") {
        // This flag selects a fixed quantiser instead of a target bit rate; the quality is given
        // in the library's lambda units, hence the factor.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
        if (params.codec == "mjpeg") {
            // Set before opening, and read again below: the scaler's output range and the frame's
            // own tag both follow this field.
            c->color_range = AVCOL_RANGE_JPEG;
        }
    }
    const int opened = avcodec_open2(c, codec, &options);
    // Opening leaves unrecognised options in the dictionary, so it is freed whether or not the
    // call worked.
    av_dict_free(&options);
    if (opened < 0) {
        return false;
    }
    video.stream->time_base = c->time_base;
    video.stream->avg_frame_rate = rate;
    if (avcodec_parameters_from_context(video.stream->codecpar, c) < 0) {
        return false;
    }
    // The rotation is only a tag of nine 32-bit values for players; the pixels are not turned. It
    // has to be attached before the header is written.
    if (params.rotation != 0) {
        uint8_t* matrix =
            av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (matrix == nullptr) {
            return false;
        }
        av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), params.rotation);
    }
    // Each encoder lives behind a pointer because its destructor frees the codec context: a copy
    // made while the vector grows would free the same context twice.
    std::vector<std::unique_ptr<Encoder>> audios;
    // Asking for audio gives at least one track, even with a stream count of 0.
    for (int a = 0; params.withAudio && a < std::max(1, params.audioStreams); ++a) {
        audios.push_back(std::make_unique<Encoder>());
        if (!openAudio(output, *audios.back(), 44100)) {
            return false;
        }
    }
    if (!(output->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return false;
    }
    AVDictionary* muxerOptions = nullptr;
    if (params.fastStart) {
        // Has the MP4 and MOV muxers move the index in front of the media data when the file is
        // finished.
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    const int written = avformat_write_header(output, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (written < 0) {
        return false;
    }
    // The start is rounded to a whole number of pictures: 1.5 seconds at 25 a second is 37.5, so
    // the first timestamp is 38.
    const int64_t startFrames = std::llround(params.startSeconds * av_q2d(rate));

    // swscale's vector code reads a little past the last input line: pad it.
    std::vector<uint8_t> rgb(static_cast<size_t>(params.width) * params.height * 3 + 64);
    // Source and target have the same size, so this converts colour only, and point sampling does
    // not blend neighbouring pixels.
    SwsContext* scaler = sws_getContext(params.width, params.height, AV_PIX_FMT_RGB24, params.width,
                                        params.height, c->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler != nullptr) {
        // BT.601 at the range the stream is tagged with.
        const int* table = sws_getCoefficients(SWS_CS_ITU601);
        // The RGB side is full range; the YUV side is full range only for the JPEG tag and limited
        // otherwise. A mismatch with the stream's tag would shift the levels on decoding.
        sws_setColorspaceDetails(scaler, table, 1, table, c->color_range == AVCOL_RANGE_JPEG ? 1 : 0, 0,
                                 1 << 16, 1 << 16);
    }
    AVFrame* frame = av_frame_alloc();
    bool ok = scaler != nullptr && frame != nullptr;
    if (ok) {
        frame->format = c->pix_fmt;
        frame->width = params.width;
        frame->height = params.height;
        frame->color_range = c->color_range;
        frame->colorspace = c->colorspace;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // Audio counts from sample 0 even when the pictures start later, so the first round also fills
    // the time before the first picture.
    std::vector<int64_t> audioWritten(audios.size(), 0);
    for (int i = 0; ok && i < params.frames; ++i) {
        if (params.solidColor >= 0) {
            // The colour is packed as 0xRRGGBB and taken apart into three bytes per pixel.
            for (size_t p = 0; p + 2 < static_cast<size_t>(params.width) * params.height * 3; p += 3) {
                rgb[p] = static_cast<uint8_t>((params.solidColor >> 16) & 0xFF);
                rgb[p + 1] = static_cast<uint8_t>((params.solidColor >> 8) & 0xFF);
                rgb[p + 2] = static_cast<uint8_t>(params.solidColor & 0xFF);
            }
        } else {
            drawIndexPattern(rgb.data(), params.width, params.height, params.width * 3, 3,
                             params.firstIndex + i);
        }
        if (params.textured) {
            for (int y = 0; y < params.height; ++y) {
                for (int x = 0; x < params.width; ++x) {
                    uint8_t* p = &rgb[(static_cast<size_t>(y) * params.width + x) * 3];
                    // Halving x and y makes grains of 2 x 2 pixels, and the frame number changes
                    // them from picture to picture.
                    const uint32_t n = noiseAt(x / 2 + i, y / 2, i);
                    for (int k = 0; k < 3; ++k) {
                        // Each channel takes its own six bits, giving -32 to 31; only the distance
                        // from zero is used below.
                        const int delta = static_cast<int>((n >> (k * 8)) & 63) - 32;
                        // Dark values are only raised and bright ones only lowered, by 32 at most.
                        // Black stays at or below 32 and white at or above 223, well clear of the
                        // 85 and 170 limits, so the index remains readable under the texture.
                        p[k] = static_cast<uint8_t>(
                            std::max(0, std::min(255, p[k] + (p[k] > 127 ? -1 : 1) * std::abs(delta))));
                    }
                }
            }
        }
        // The encoder may still hold the previous picture's buffer. This gives the frame a private
        // one before it is overwritten; without it, pictures waiting in the encoder could change.
        ok = av_frame_make_writable(frame) >= 0;
        if (!ok) {
            break;
        }
        const uint8_t* sourcePlanes[1] = {rgb.data()};
        const int sourceStrides[1] = {params.width * 3};
        sws_scale(scaler, sourcePlanes, sourceStrides, 0, params.height, frame->data, frame->linesize);
        frame->pts = startFrames + i;
        ok = video.send(output, frame);
        // Each track is brought up to the end of the picture just sent. Only the last picture
        // allows a short audio frame, so sound and pictures end together.
        for (size_t a = 0; ok && a < audios.size(); ++a) {
            ok = writeAudioUntil(output, *audios[a], audioWritten[a],
                                 static_cast<double>(startFrames + i + 1) / params.fps,
                                 i + 1 == params.frames);
        }
    }
    av_frame_free(&frame);
    sws_freeContext(scaler);
    // A null frame makes the encoder release the pictures it held back; without it the end of the
    // movie would be missing.
    ok = ok && video.send(output, nullptr);
    for (size_t a = 0; ok && a < audios.size(); ++a) {
        ok = audios[a]->send(output, nullptr);
    }
    // Also runs after a failed frame, because it frees what writing the header set up; the earlier
    // failure stays in `ok`.
    if (av_write_trailer(output) < 0) {
        ok = false;
    }
    return ok;
}

// Writes a stereo tone in the default audio codec of the container that the path's extension
// selects. It shares the audio path of writeTestVideo, but with a single stream it needs no
// interleaving.
bool writeTestAudio(const std::string& path, double seconds, int sampleRate) {
    QuietLog quiet;
    OutputFile file;
    if (seconds <= 0.0 ||
        avformat_alloc_output_context2(&file.mContext, nullptr, nullptr, path.c_str()) < 0) {
        return false;
    }
    AVFormatContext* output = file.mContext;
    Encoder audio;
    if (!openAudio(output, audio, sampleRate)) {
        return false;
    }
    if (!(output->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return false;
    }
    if (avformat_write_header(output, nullptr) < 0) {
        return false;
    }
    int64_t written = 0;
    // The whole length goes out in one call, with a short final frame allowed, and the flush then
    // brings out the packets still held back.
    bool ok = writeAudioUntil(output, audio, written, seconds, true) && audio.send(output, nullptr);
    if (av_write_trailer(output) < 0) {
        ok = false;
    }
    return ok;
}

bool decodeRgbFrames(const std::string& movie, const std::string& raw, int width, int height,
                     std::vector<std::string>& frames) {
    frames.clear();
    // The raw output has no headers or separators, so `width` and `height` must match the decoded
    // movie; otherwise the cuts below fall in the wrong places.
    if (!runFfmpeg({"-y", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgb24", raw})) {
        return false;
    }
    const std::string bytes = readFileBytes(raw);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // A 64 x 48 picture takes 9216 bytes. The size check prevents an endless loop when a dimension
    // is 0, and an incomplete last picture is dropped.
    for (size_t at = 0; size > 0 && at + size <= bytes.size(); at += size) {
        frames.push_back(bytes.substr(at, size));
    }
    return true;
}

std::string declareManySamples(std::string bytes, int* patched) {
    int count = 0;
    // `at` marks the box type; with the version and flags, the sample size and the count, 16 bytes
    // must be present from there. A box cut off by the end of the data stops the search.
    for (size_t at = bytes.find("stsz"); at != std::string::npos && at + 16 <= bytes.size();
         at = bytes.find("stsz", at + 4)) {
        // After the version and flags: the one sample size, the sample count.
        const char fields[8] = {0, 0, 0, 1, 0x01, 0x31, 0x2d, 0x00};
        // The replacement is exactly as long as what it covers, so box sizes and file offsets
        // elsewhere still hold.
        bytes.replace(at + 8, sizeof(fields), fields, sizeof(fields));
        ++count;
    }
    if (patched != nullptr) {
        *patched = count;
    }
    return bytes;
}

double psnrRgb(const std::string& a, const std::string& b) {
    double squared = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The bytes go through uint8_t first: where char is signed, 255 would otherwise count as
        // -1.
        const double d = static_cast<double>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i]);
        squared += d * d;
    }
    const double mse = squared / static_cast<double>(std::max<size_t>(a.size(), 1));
    // Equal inputs have no error and would divide by zero, so 99 stands for a perfect match; two
    // empty strings give it as well. If each byte is off by 5 the mean square is 25, which gives
    // about 34.15 dB.
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace Test
} // namespace Orvane
