#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {
namespace Core {

// A sequence of video clip files played end to end.
class VideoSequenceData {
public:
    struct VideoData {
        std::string mPath;
        // Seconds the clip plays.
        double mDuration = 0.0;
    };

    // Validates the sequence and completes a missing size or rate from its
    // first clip's file: true without opening anything when width, height and
    // rate are all given; otherwise the first clip must exist and have a
    // picture stream, and then its rotation replaces mRotate.
    bool isVideoValid();
    // Sum of the clip durations.
    double duration() const;

    // Below 1: taken from the first clip.
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Degrees.
    int32_t mRotate = 0;
    // 0 or less: taken from the first clip.
    double mFps = 0.0;
    // Carried for the audio side.
    int64_t mSampleRate = 0;
    int32_t mChannels = 0;
    std::vector<VideoData> mVideos;
};

// Told by a clip-sequence provider which clip files it opens and closes.
// Calls come from the thread that reads frames (two threads when a source
// manager preloads the sequence).
class VideoSequenceDelegate {
public:
    virtual ~VideoSequenceDelegate() = default;
    // The clip at path is about to be opened, positioned offset seconds into
    // it. False forbids opening it for now.
    virtual bool fileUsed(const std::string& path, double offset) = 0;
    // The clip at path, open until now, has been closed.
    virtual void fileUnused(const std::string& path) = 0;
    // The provider is being destroyed: no clip is in use any more.
    virtual void unusedAll() = 0;
};

} // namespace Core
} // namespace Orvane
