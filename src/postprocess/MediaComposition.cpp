/*
 * Answers how long a composition and its tracks last and hands out the tracks it owns. Times are
 * computed from the segments at each call, so later edits to a track count at once.
 */
#include "postprocess/MediaComposition.h"

// Takes the latest end, so segments may be stored in any order; a track without segments ends at
// zero.
MediaTime CompositionTrack::end() const {
    MediaTime last = MediaTime::zero();
    for (const CompositionSegment& segment : segments) {
        const MediaTime segmentEnd = segment.at + segment.source.duration;
        if (segmentEnd > last) {
            last = segmentEnd;
        }
    }
    return last;
}

CompositionTrack* MediaComposition::addTrack(CompositionTrack::Kind kind) {
    // Each track is allocated separately, so the returned pointer stays valid when the vector
    // grows.
    mTracks.push_back(std::make_unique<CompositionTrack>());
    mTracks.back()->kind = kind;
    return mTracks.back().get();
}

const CompositionTrack* MediaComposition::videoTrack() const {
    for (const auto& track : mTracks) {
        if (track->kind == CompositionTrack::Kind::Video) {
            return track.get();
        }
    }
    return nullptr;
}

MediaTime MediaComposition::duration() const {
    MediaTime longest = MediaTime::zero();
    for (const auto& track : mTracks) {
        if (track->end() > longest) {
            longest = track->end();
        }
    }
    return longest;
}
