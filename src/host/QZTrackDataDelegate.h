#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "postprocess/QZGeometry.h"

class QZAudioTrack;
class QZComposite;
class QZMediaTrack;
class QZStickerTrack;
class QZTextTrack;
class QZTrack;
class QZTrackGroup;

// The groups and tracks of one composite of an edit: the edit's main
// composite (QZEditManager) or a sub-composite (QZComposite). Every result
// is a new wrapper that looks its engine object up by id on each call.
// Failures (a composite that is gone, an unknown id, a file that cannot be
// read, a refused creation) answer null, nullopt or change nothing; no error
// code reaches the host.
class QZTrackDataDelegate {
public:
    virtual ~QZTrackDataDelegate() = default;

    virtual std::shared_ptr<QZTrackGroup> group(const std::string& groupId) const = 0;
    // A new group after the last one.
    virtual std::shared_ptr<QZTrackGroup> addNewGroup() = 0;
    virtual std::shared_ptr<QZTrackGroup> insertNewGroupAt(int index) = 0;
    virtual void deleteGroup(const std::string& groupId) = 0;
    virtual void moveGroup(const std::string& groupId, int index) = 0;
    // The groups in their order; nullopt (not an empty list) once the
    // composite is gone.
    virtual std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> groups() const = 0;

    // A track showing the media file at `path`, as long as the media. Null,
    // after a warning line naming the file and why, when the file cannot be
    // read or is no picture, GIF or video the edit can show; null as well
    // once the composite is gone.
    virtual std::shared_ptr<QZMediaTrack> createMediaTrack(const std::string& path) = 0;
    // A track showing another sub-composite of the edit.
    virtual std::shared_ptr<QZMediaTrack>
    createMediaTrackWithComposite(const std::shared_ptr<QZComposite>& composite) = 0;
    // A track showing the sticker package folder at `path` for `seconds`.
    virtual std::shared_ptr<QZStickerTrack> createStickerTrack(const std::string& path, double seconds) = 0;
    virtual std::shared_ptr<QZTextTrack> createTextTrack(double seconds) = 0;
    // A track playing the audio file at `path`, as long as the file.
    virtual std::shared_ptr<QZAudioTrack> createAudioTrack(const std::string& path) = 0;
    // The edit deletes the track at its next draw.
    virtual void deleteTrack(const std::string& trackId) = 0;
    // The copy, wrapped in its kind's class.
    virtual std::shared_ptr<QZTrack> cloneTrack(const std::string& trackId) = 0;
    // The topmost track under the point, in edit pixels; the second form
    // looks at one kind only (0 media, 1 sticker, 2 text, 3 audio).
    virtual std::shared_ptr<QZTrack> hitPoint(const QZPoint& point) const = 0;
    virtual std::shared_ptr<QZTrack> hitPoint(const QZPoint& point, unsigned int type) const = 0;
};
