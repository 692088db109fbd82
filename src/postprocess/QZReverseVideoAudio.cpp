// The reverser's sound export: a clip's first audio track alone as an M4A
// file.

#include "postprocess/QZReverseVideo.h"

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "foundation/Unique.h"
#include "media/HostLog.h"
#include "media/SampleCountCheck.h"
#include "platform/Mp4Writer.h"
#include "platform/TempFolder.h"
#include "postprocess/AudioSpill.h"

namespace {

// Copies the AAC packets of the stream into an audio-only MPEG-4 file.
bool copyAacTrack(AVFormatContext* input, int streamIndex, const std::string& path) {
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", path.c_str()) < 0 || output == nullptr) {
        return false;
    }
    bool ok = false;
    AVPacket* packet = av_packet_alloc();
    AVStream* source = input->streams[streamIndex];
    AVStream* target = avformat_new_stream(output, nullptr);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "brand", "M4A ", 0);
    if (target != nullptr && packet != nullptr && avcodec_parameters_copy(target->codecpar, source->codecpar) >= 0) {
        target->codecpar->codec_tag = 0;
        target->time_base = source->time_base;
        if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(output, &options) >= 0) {
            ok = true;
            while (ok && av_read_frame(input, packet) >= 0) {
                if (packet->stream_index == streamIndex) {
                    packet->stream_index = 0;
                    av_packet_rescale_ts(packet, source->time_base, target->time_base);
                    packet->pos = -1;
                    ok = av_interleaved_write_frame(output, packet) >= 0;
                }
                av_packet_unref(packet);
            }
            ok = av_write_trailer(output) >= 0 && ok;
        }
    }
    av_dict_free(&options);
    av_packet_free(&packet);
    if (output->pb != nullptr) {
        avio_closep(&output->pb);
    }
    avformat_free_context(output);
    return ok;
}

// Decodes the first audio track and encodes it as AAC.
bool encodeTrack(const std::string& input, const std::string& path) {
    AudioSpill spill(path + ".f32");
    const std::atomic<bool> never{false};
    if (!spill.fill(input, never) || spill.frames() == 0) {
        return false;
    }
    Orvane::Platform::Mp4AudioSettings audio;
    audio.enabled = true;
    audio.sampleRate = AudioSpill::kSampleRate;
    audio.channels = AudioSpill::kChannels;
    audio.bitRate = 128000;
    Orvane::Platform::Mp4Writer writer;
    if (!writer.openAudioOnly(path, audio)) {
        return false;
    }
    // Read back from the end and written in file order again: reversing a
    // reversed block restores it.
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> forwardLeft;
    std::vector<float> forwardRight;
    for (int64_t at = 0; at < spill.frames();) {
        const int count = static_cast<int>(std::min<int64_t>(4096, spill.frames() - at));
        if (!spill.readReversed(at + count, count, left, right)) {
            return false;
        }
        forwardLeft.assign(left.rbegin(), left.rend());
        forwardRight.assign(right.rbegin(), right.rend());
        const float* planes[2] = {forwardLeft.data(), forwardRight.data()};
        if (!writer.appendAudio(planes, count)) {
            return false;
        }
        at += count;
    }
    return writer.finish();
}

} // namespace

void QZReverseVideo::accessAudioFromVideoCompletion(std::function<void(const std::string&, bool)> block) {
    if (mAudioExport.joinable()) {
        mAudioExport.join();
    }
    mAudioExport = std::thread([input = mInput, block]() { accessAudio(input, block); });
}

void QZReverseVideo::accessAudio(const std::string& input,
                                 const std::function<void(const std::string&, bool)>& block) {
    const std::string path =
        Orvane::Platform::TempFolder::file("audio_track" + Orvane::Core::Unique::GenerateID() + ".mp4");
    bool ok = false;
    AVFormatContext* format = nullptr;
    const std::string url = "file:" + input;
    // A few kilobytes may declare millions of samples, which FFmpeg would
    // index one by one while opening the file.
    const bool fits = Orvane::Core::declaredSamplesFitFile(input);
    if (!fits) {
        Orvane::Core::HostPrintLog("失败 " + input + " declares more samples than it holds", 2);
    }
    if (fits && !path.empty() && avformat_open_input(&format, url.c_str(), nullptr, nullptr) >= 0 &&
        avformat_find_stream_info(format, nullptr) >= 0) {
        int stream = -1;
        for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                stream = static_cast<int>(i);
            }
        }
        if (stream >= 0) {
            ok = format->streams[stream]->codecpar->codec_id == AV_CODEC_ID_AAC ? copyAacTrack(format, stream, path)
                                                                               : encodeTrack(input, path);
        }
    }
    avformat_close_input(&format);
    if (!ok) {
        std::remove(path.c_str());
        if (fits) {
            Orvane::Core::HostPrintLog("失败 no audio track could be written from " + input, 2);
        }
    }
    if (block) {
        block(path, ok);
    }
}
