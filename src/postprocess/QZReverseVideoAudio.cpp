// The reverser's sound export: a clip's first audio track alone as an M4A
// file.

#include "postprocess/QZReverseVideo.h"

#include <atomic>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "foundation/Unique.h"
#include "media/HostLog.h"
#include "media/SampleCountCheck.h"
#include "platform/Mp4Writer.h"
#include "platform/TempFolder.h"
#include "postprocess/AudioSpill.h"

// A sound export's stop flag and progress: how much of the input was read
// and how much of the sound was written, each 0 to 1.
struct QZReverseVideo::AudioExport {
    std::atomic<bool> cancel{false};
    std::atomic<float> read{0.0f};
    std::atomic<float> written{0.0f};
    // Why the file could not be written; set before the block is called.
    std::string writeError;
};

namespace {

using AudioExport = QZReverseVideo::AudioExport;

// Copies the AAC packets of the stream into an audio-only MPEG-4 file.
bool copyAacTrack(AVFormatContext* input, int streamIndex, const std::string& path, AudioExport& state) {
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
            while (ok && !state.cancel.load() && av_read_frame(input, packet) >= 0) {
                if (packet->stream_index == streamIndex) {
                    packet->stream_index = 0;
                    av_packet_rescale_ts(packet, source->time_base, target->time_base);
                    packet->pos = -1;
                    ok = av_interleaved_write_frame(output, packet) >= 0;
                }
                av_packet_unref(packet);
                state.read.store(AudioSpill::readFraction(input));
                state.written.store(state.read.load());
            }
            ok = av_write_trailer(output) >= 0 && ok && !state.cancel.load();
        }
    }
    av_dict_free(&options);
    av_packet_free(&packet);
    int writeError = output->pb != nullptr ? output->pb->error : 0;
    if (output->pb != nullptr) {
        // The last buffered bytes go out here: a full disk may show only now.
        const int closed = avio_closep(&output->pb);
        writeError = writeError < 0 ? writeError : closed;
    }
    if (writeError < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(writeError, text, sizeof(text));
        state.writeError = "cannot write " + path + ": " + text;
        ok = false;
    }
    avformat_free_context(output);
    return ok;
}

void noteWriteError(const Orvane::Platform::Mp4Writer& writer, const std::string& path, AudioExport& state) {
    if (!writer.writeError().empty()) {
        state.writeError = "cannot write " + path + ": " + writer.writeError();
    }
}

// Decodes the first audio track and encodes it as AAC block by block, as
// it is decoded: nothing of the sound is kept but the block in hand, so an
// input of many hours takes no more memory and no temporary disk than a
// short one.
bool encodeTrack(const std::string& input, const std::string& path, AudioExport& state) {
    Orvane::Platform::Mp4AudioSettings audio;
    audio.enabled = true;
    audio.sampleRate = AudioSpill::kSampleRate;
    audio.channels = AudioSpill::kChannels;
    audio.bitRate = 128000;
    Orvane::Platform::Mp4Writer writer;
    std::vector<float> left;
    std::vector<float> right;
    int64_t written = 0;
    auto encode = [&](const float* interleaved, int frames) {
        // Opened with the first block: an input without sound leaves no file.
        if (!writer.isOpen() && !writer.openAudioOnly(path, audio)) {
            return false;
        }
        left.resize(static_cast<size_t>(frames));
        right.resize(static_cast<size_t>(frames));
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = interleaved[i * AudioSpill::kChannels];
            right[i] = interleaved[i * AudioSpill::kChannels + 1];
        }
        const float* planes[2] = {left.data(), right.data()};
        if (!writer.appendAudio(planes, frames)) {
            noteWriteError(writer, path, state);
            return false;
        }
        written += frames;
        state.written.store(state.read.load());
        return true;
    };
    std::string error;
    const bool decoded = AudioSpill::decode(input, state.cancel, &state.read, encode, error);
    if (!writer.isOpen()) {
        return false;
    }
    // A stopped export's file is removed: not worth its index.
    if (state.cancel.load()) {
        writer.abandon();
        return false;
    }
    const bool finished = writer.finish();
    noteWriteError(writer, path, state);
    return decoded && finished && written > 0;
}

} // namespace

void QZReverseVideo::accessAudioFromVideoCompletion(std::function<void(const std::string&, bool)> block,
                                                    const std::string& path) {
    if (mAudioExport.joinable()) {
        mAudioExport.join();
    }
    mAudioState = std::make_shared<AudioExport>();
    mAudioExport = std::thread(
        [input = mInput, path, state = mAudioState, block]() { accessAudio(input, path, *state, block); });
}

void QZReverseVideo::cancelAudioExport() {
    if (mAudioState != nullptr) {
        mAudioState->cancel.store(true);
    }
}

std::string QZReverseVideo::audioExportError() const {
    return mAudioState != nullptr ? mAudioState->writeError : std::string();
}

float QZReverseVideo::audioExportProgress() const {
    return mAudioState != nullptr ? (mAudioState->read.load() + mAudioState->written.load()) / 2.0f : 0.0f;
}

void QZReverseVideo::accessAudio(const std::string& input, std::string path, AudioExport& state,
                                 const std::function<void(const std::string&, bool)>& block) {
    if (path.empty()) {
        path = Orvane::Platform::TempFolder::file("audio_track" + Orvane::Core::Unique::GenerateID() + ".mp4");
    }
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
            ok = format->streams[stream]->codecpar->codec_id == AV_CODEC_ID_AAC ? copyAacTrack(format, stream, path, state)
                                                                               : encodeTrack(input, path, state);
        }
    }
    avformat_close_input(&format);
    if (!ok) {
        std::remove(path.c_str());
        if (fits && !state.cancel.load()) {
            Orvane::Core::HostPrintLog("失败 no audio track could be written from " + input, 2);
        }
    }
    if (block) {
        block(path, ok);
    }
}
