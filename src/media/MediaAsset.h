#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvane {
namespace Core {

// A time range of a track as exact integers: value ticks over timescale
// ticks per second (the stream's own time base where it is 1/n).
struct MediaAssetRange {
    int64_t start = 0;
    int64_t duration = 0;
    int32_t timescale = 1000000;
};

struct MediaVideoTrack {
    int naturalWidth = 0;
    int naturalHeight = 0;
    // Nominal frame rate as a fraction; 0/1 when the file gives none.
    int rateNum = 0;
    int rateDen = 1;
    // The turn of the display matrix as an affine transform (a, b, c, d, tx,
    // ty), moved so that the turned picture starts at the origin.
    double transform[6] = {1, 0, 0, 1, 0, 0};
    // From the container's start.
    MediaAssetRange range;
};

struct MediaAudioTrack {
    MediaAssetRange range;
    int sampleRate = 0;
    int channels = 0;
};

// The tracks of a media file, probed once: video tracks (cover pictures are
// not tracks) and audio tracks in stream order. Files are opened as the
// video provider opens them: regular files only, through FFmpeg's "file"
// protocol alone. Images (GIF animations included) open with no tracks.
class MediaAsset {
public:
    // Null when the path is not a regular file or FFmpeg cannot read it.
    static std::unique_ptr<MediaAsset> open(const std::string& path);

    const std::string& path() const { return mPath; }
    const std::vector<MediaVideoTrack>& videoTracks() const { return mVideoTracks; }
    const std::vector<MediaAudioTrack>& audioTracks() const { return mAudioTracks; }

private:
    MediaAsset() = default;

    std::string mPath;
    std::vector<MediaVideoTrack> mVideoTracks;
    std::vector<MediaAudioTrack> mAudioTracks;
};

} // namespace Core
} // namespace Orvane
