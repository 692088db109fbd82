#pragma once

#include <memory>
#include <string>
#include <vector>

#include "postprocess/MediaTime.h"
#include "postprocess/QZGeometry.h"

class OverlayLayer;

// What an export is made of: tracks of segments taken from media files,
// how the picture is drawn and how loud each sound track is.

// A part of one stream of a file placed on the composition's timeline.
struct CompositionSegment {
    std::string path;
    // Which stream of its kind in the file: 0 is the first audio (or video)
    // stream.
    int stream = 0;
    // In the file's own time (the stream's start is 0 for sound, the
    // container's start for pictures).
    MediaTimeRange source;
    // Where it starts on the composition's timeline.
    MediaTime at;
};

struct CompositionTrack {
    enum class Kind { Video, Audio };
    Kind kind = Kind::Video;
    std::vector<CompositionSegment> segments;
    // The end of its last segment.
    MediaTime end() const;
};

class MediaComposition {
public:
    CompositionTrack* addTrack(CompositionTrack::Kind kind);
    const std::vector<std::unique_ptr<CompositionTrack>>& tracks() const { return mTracks; }
    // The first video track, or null.
    const CompositionTrack* videoTrack() const;
    // The end of the longest track.
    MediaTime duration() const;

private:
    std::vector<std::unique_ptr<CompositionTrack>> mTracks;
};

// How each frame is drawn: the first video track's picture through the
// transform into the render size, then the layers of the animation tool.
struct VideoComposition {
    QZSize renderSize;
    int frameRate = 0;
    QZAffineTransform transform;
    MediaTimeRange instructionRange;
    // The animation tool: the tree and the layer inside it that stands for
    // the video; none when both are null.
    std::shared_ptr<OverlayLayer> parentLayer;
    std::shared_ptr<OverlayLayer> videoLayer;
};

// The volume of each audio track of a composition.
struct AudioMixInputParameters {
    const CompositionTrack* track = nullptr;
    float volume = 1.0f;
};

struct AudioMix {
    std::vector<AudioMixInputParameters> inputParameters;
};
