#include "media/MediaAsset.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "media/VideoFrameReader.h"

namespace Orvane {
namespace Core {

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};

// The stream's time base when it counts whole ticks per second (exact),
// microseconds otherwise.
AVRational rangeBase(const AVStream* stream) {
    const AVRational base = stream->time_base;
    if (base.num == 1 && base.den > 0) {
        return base;
    }
    return kMicroseconds;
}

MediaAssetRange trackRange(const AVFormatContext* format, const AVStream* stream) {
    const AVRational base = rangeBase(stream);
    MediaAssetRange range;
    range.timescale = base.den;
    const int64_t containerStart = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    int64_t start = 0;
    if (stream->start_time != AV_NOPTS_VALUE) {
        start = av_rescale_q(stream->start_time, stream->time_base, base) -
                av_rescale_q(containerStart, kMicroseconds, base);
    }
    range.start = std::max<int64_t>(0, start);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        range.duration = av_rescale_q(stream->duration, stream->time_base, base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        range.duration = std::max<int64_t>(0, av_rescale_q(format->duration, kMicroseconds, base) - range.start);
    }
    return range;
}

// Exact values for the quarter turns, so that a 90-degree turn of 64x48 is
// (0, 1, -1, 0, 48, 0) and not a rounding away from it.
double snapped(double value) {
    const double whole = std::round(value);
    return std::fabs(value - whole) < 1.0e-9 ? whole : value;
}

void turnTransform(const AVStream* stream, int width, int height, double* t) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < 9 * sizeof(int32_t)) {
        return;
    }
    // The turn from the matrix's first two coefficients (as the video
    // provider reads it); its stored translation is not used.
    const int32_t* matrix = reinterpret_cast<const int32_t*>(data);
    const double angle = std::atan2(matrix[1] / 65536.0, matrix[0] / 65536.0);
    const double a = snapped(std::cos(angle));
    const double b = snapped(std::sin(angle));
    const double c = -b;
    const double d = a;
    // Moved so that the turned picture's corners start at the origin.
    const double xs[4] = {0, a * width, c * height, a * width + c * height};
    const double ys[4] = {0, b * width, d * height, b * width + d * height};
    t[0] = a;
    t[1] = b;
    t[2] = c;
    t[3] = d;
    t[4] = snapped(-*std::min_element(xs, xs + 4)) + 0.0;
    t[5] = snapped(-*std::min_element(ys, ys + 4)) + 0.0;
}

// Still pictures and GIF animations open as one-stream "videos" in FFmpeg;
// they are images, not timed media, and have no tracks here.
bool isImageDemuxer(const AVInputFormat* input) {
    if (input == nullptr || input->name == nullptr) {
        return false;
    }
    const std::string name = input->name;
    const std::string pipe = "_pipe";
    return name == "gif" || name == "image2" || name == "apng" || name == "webp" ||
           (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

} // namespace

std::unique_ptr<MediaAsset> MediaAsset::open(const std::string& path) {
    AVFormatContext* format = VideoFrameReader::openInput(path);
    if (format == nullptr) {
        return nullptr;
    }
    // A picture or GIF stands for no tracks, so its streams are not looked
    // for: FFmpeg's GIF reader would scan a damaged or padded file to its end
    // (28 s for a GIF followed by 2 GB of zeros).
    if (!isImageDemuxer(format->iformat) && avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    std::unique_ptr<MediaAsset> asset(new MediaAsset());
    asset->mPath = path;
    const unsigned streams = isImageDemuxer(format->iformat) ? 0 : format->nb_streams;
    for (unsigned i = 0; i < streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            MediaVideoTrack track;
            track.naturalWidth = par->width;
            track.naturalHeight = par->height;
            AVRational rate = stream->avg_frame_rate;
            if (rate.num <= 0 || rate.den <= 0) {
                rate = stream->r_frame_rate;
            }
            if (rate.num > 0 && rate.den > 0) {
                track.rateNum = rate.num;
                track.rateDen = rate.den;
            }
            turnTransform(stream, par->width, par->height, track.transform);
            track.range = trackRange(format, stream);
            asset->mVideoTracks.push_back(track);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            MediaAudioTrack track;
            track.range = trackRange(format, stream);
            track.sampleRate = par->sample_rate;
            track.channels = par->ch_layout.nb_channels;
            asset->mAudioTracks.push_back(track);
        }
    }
    avformat_close_input(&format);
    return asset;
}

} // namespace Core
} // namespace Orvane
