// The compositor's music: every add-music form reduces to pieces (a part of
// a music file at an output time with a volume); the export turns the
// input's sound and the pieces into audio tracks with their volumes.

#include <cmath>

#include "media/HostLog.h"
#include "postprocess/QZVideoCompositor.h"

using Orvane::Core::HostPrintLogf;

namespace {

// Pieces this short are dropped (600 over 6000: 0.1 s).
const MediaTime kShortestPiece(600, 6000);

// Cuts to whole milliseconds towards zero: 3.9999 s becomes 3999/1000.
MediaTime milliseconds(double seconds) {
    return MediaTime(static_cast<int64_t>(seconds * 1000), 1000);
}

// The time of a music file that its first audio track sounds in, from the
// file's start (silent before a stream that starts later) to the stream's
// end; false when it has none.
bool firstAudioRange(const std::string& path, MediaTimeRange& range) {
    const std::unique_ptr<Orvane::Core::MediaAsset> asset = QZVideoCompositor::getAssetFromUrl(path);
    if (asset == nullptr || asset->audioTracks().empty()) {
        return false;
    }
    const Orvane::Core::MediaAssetRange& r = asset->audioTracks().front().range;
    // The second argument is a duration measured from zero, so a stream that starts at 0.5 s and
    // lasts 10 s gives a range of 10.5 s.
    range = MediaTimeRange(MediaTime::zero(),
                           MediaTime(r.start, r.timescale) + MediaTime(r.duration, r.timescale));
    return true;
}

} // namespace

// The form the others end in. Each accepted piece adds one entry to all four music lists, so one
// index reads the same piece in each of them.
void QZVideoCompositor::addMusic(const std::string& path, const MediaTime& startTime,
                                 const MediaTimeRange& timeRange, float volume) {
    // A piece of exactly 0.1 s is dropped as well. Callers may pass a tiny or negative remainder
    // without checking it.
    if (timeRange.duration <= kShortestPiece) {
        return;
    }
    mMusics.push_back(path);
    mMusicTimeRanges.push_back(timeRange);
    mMusicStartTimes.push_back(startTime);
    mMusicStreams.push_back(0);
    // Music volumes follow the input tracks' ones.
    if (mVolumes.size() < mAudioTracks.size()) {
        // Fills the gap with full volume so that the music's volume cannot land in an input
        // track's slot. With two input tracks and no volumes yet, the list becomes {1, 1, volume},
        // and setupMusicTracks reads the first music's volume at index 2. The number of input
        // tracks must therefore be settled before music is added.
        mVolumes.resize(mAudioTracks.size(), 1.0f);
    }
    mVolumes.push_back(volume);
}

void QZVideoCompositor::addMusic(const std::string& path) {
    // The output's own time range serves as the part read from the music file. A shorter file is
    // cut at its end by setupMusicTracks, not repeated.
    addMusic(path, MediaTime::zero(), mTimeRange, 1.0f);
}

void QZVideoCompositor::addRepeatMusic(const std::string& path, float volume) {
    MediaTimeRange whole;
    if (!firstAudioRange(path, whole)) {
        return;
    }
    addRepeatMusic(path, whole, volume);
}

void QZVideoCompositor::addRepeatMusic(const std::string& path, const MediaTimeRange& musicRange,
                                       float volume) {
    MediaTimeRange unused;
    // Only the result of firstAudioRange counts here: a file without sound adds nothing.
    if (musicRange.duration <= kShortestPiece || !firstAudioRange(path, unused)) {
        return;
    }
    const MediaTime total = mTimeRange.duration;
    // Music at least as long as the output needs no repeat. What runs past the end is cut in
    // setupMusicTracks.
    if (!(musicRange.duration < total)) {
        addMusic(path, MediaTime::zero(), musicRange, volume);
        return;
    }
    // The count includes a last, partial pass. For a 10 s output and 4 s of music, ceil(2.5) is 3:
    // full pieces at 0 and 4 s, then 2 s at 8 s.
    const int count = static_cast<int>(std::ceil(total.seconds() / musicRange.duration.seconds()));
    MediaTime t = MediaTime::zero();
    for (int i = 0; i < count - 1; ++i) {
        addMusic(path, t, musicRange, volume);
        t = t + musicRange.duration;
    }
    // The last piece takes exactly what is left. A rest of 0.1 s or less is dropped by addMusic.
    addMusic(path, t, MediaTimeRange(musicRange.start, total - t), volume);
}

void QZVideoCompositor::addRepeatMusic(const std::string& path, const MediaTimeRange& videoRange,
                                       const MediaTimeRange& musicRange, float volume) {
    if (musicRange.duration > kShortestPiece) {
        addMusic(path, videoRange, musicRange, volume, true);
    }
}

// Fits a part of the music into a window of the output. A music duration of 0 means up to the end
// of the sound, and a window duration of 0 means up to the end of the output.
void QZVideoCompositor::addMusic(const std::string& path, const MediaTimeRange& videoRange,
                                 const MediaTimeRange& musicRange, float volume, bool isLoop) {
    MediaTimeRange audio;
    if (!firstAudioRange(path, audio)) {
        return;
    }
    MediaTimeRange music = musicRange;
    // Seconds of music to be had from the chosen start, limited below by the length asked for.
    double m = (audio.duration - music.start).seconds();
    if (music.duration.seconds() > 0) {
        m = std::min(m, music.duration.seconds());
    } else {
        music.duration = milliseconds(m);
    }
    const MediaTime total = mTimeRange.duration;
    // Seconds of output to fill, never beyond the end of the output.
    double w = (total - videoRange.start).seconds();
    if (videoRange.duration.seconds() > 0) {
        w = std::min(w, videoRange.duration.seconds());
    }
    if (m < w) {
        const MediaTimeRange piece(music.start, milliseconds(m));
        int count = 1;
        if (isLoop) {
            // For 3 s of music in a 10 s window, ceil(3.33) is 4: three full pieces and a last one
            // of 1 s.
            count = static_cast<int>(std::ceil(w / m));
        } else {
            // Without looping the window shrinks to the music, so the loop below runs zero times
            // and one piece is added.
            w = m;
        }
        MediaTime t = videoRange.start;
        for (int i = 0; i < count - 1; ++i) {
            addMusic(path, t, piece, volume);
            // Steps by the piece's own millisecond length, not by m, so that the pieces meet
            // without gap or overlap. The last piece makes up for the fractions cut off.
            t = t + piece.duration;
        }
        const MediaTime end = videoRange.start + milliseconds(w);
        addMusic(path, t, MediaTimeRange(music.start, end - t), volume);
    } else {
        // The music covers the window, so one piece cut to the window's length is enough.
        music.duration = milliseconds(w);
        addMusic(path, videoRange.start, music, volume);
    }
}

// Gives each audible input track and each usable music an audio track of its own, with a mix entry
// that ties the volume to that track. Volumes are indexed with the input tracks first, then the
// musics.
void QZVideoCompositor::setupMusicTracks(MediaComposition& composition) {
    if (mAudioTracks.empty() && mMusics.empty()) {
        return;
    }
    mAudioMix = std::make_shared<AudioMix>();
    const MediaTime total = mTimeRange.duration;
    for (size_t i = 0; i < mAudioTracks.size(); ++i) {
        const float volume = i < mVolumes.size() ? mVolumes[i] : 1.0f;
        // A muted input track is left out altogether. The negated test also catches a volume that
        // is not a number.
        if (!(volume > 0)) {
            continue;
        }
        CompositionTrack* track = composition.addTrack(CompositionTrack::Kind::Audio);
        mAudioMix->inputParameters.push_back(AudioMixInputParameters{track, volume});
        // The reader counts from the file's start, as the pictures do: a
        // stream that starts later is silent before it.
        CompositionSegment segment;
        segment.path = mInput;
        segment.stream = static_cast<int>(i);
        // Reading the trimmed range and placing it at zero makes the output's sound begin where
        // the trim does.
        segment.source = mTimeRange;
        segment.at = MediaTime::zero();
        track->segments.push_back(segment);
    }
    const size_t inputTracks = mAudioTracks.size();
    for (size_t k = 0; k < mMusics.size(); ++k) {
        const int stream = k < mMusicStreams.size() ? mMusicStreams[k] : 0;
        const std::unique_ptr<Orvane::Core::MediaAsset> asset = getAssetFromUrl(mMusics[k]);
        if (asset == nullptr || static_cast<int>(asset->audioTracks().size()) <= stream) {
            HostPrintLogf(4, "music left out: no sound in %s", mMusics[k].c_str());
            continue;
        }
        CompositionTrack* track = composition.addTrack(CompositionTrack::Kind::Audio);
        const float volume = k + inputTracks < mVolumes.size() ? mVolumes[k + inputTracks] : 1.0f;
        mAudioMix->inputParameters.push_back(AudioMixInputParameters{track, volume});
        // The music's time is its file's, silent before a stream that
        // starts later.
        const Orvane::Core::MediaAssetRange& own = asset->audioTracks()[static_cast<size_t>(stream)].range;
        const MediaTime streamLength =
            MediaTime(own.start, own.timescale) + MediaTime(own.duration, own.timescale);
        const MediaTime s = k < mMusicStartTimes.size() ? mMusicStartTimes[k] : MediaTime::zero();
        MediaTimeRange r = mMusicTimeRanges[k];
        // Cuts at the output's end: 5 s of music placed at 8 s in a 10 s output keeps 2 s.
        if (s + r.duration > total) {
            r.duration = total - s;
        }
        // Then cuts at the end of the music's stream, working on the length already shortened
        // above.
        if (r.end() > streamLength) {
            r.duration = streamLength - r.start;
        }
        // Either cut can leave zero or less, when the music starts after the output's end or is
        // read from beyond its own.
        if (!(r.duration > MediaTime::zero())) {
            HostPrintLogf(4, "insert track error: %s has nothing to play there", mMusics[k].c_str());
            continue;
        }
        CompositionSegment segment;
        segment.path = mMusics[k];
        segment.stream = stream;
        segment.source = r;
        segment.at = s;
        track->segments.push_back(segment);
    }
}
