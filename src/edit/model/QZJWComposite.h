// One timeline of an edit: a canvas of a size, frame rate and length, its
// ordered track groups and the tracks that belong to it. The edit manager
// and its sub-composites implement it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "edit/audio/QZJWAudioTrack.h"
#include "edit/model/QZJWTrackGroup.h"

namespace QZEdit {

class QZJWEditManager;

class QZJWComposite : public QZJWNoneCopyable {
public:
    ~QZJWComposite() override = default;

    virtual QZJWEditManager* editManager() = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual int fps() = 0;
    virtual int64_t frames() = 0;
    virtual double duration() = 0;
    // The largest group duration; withoutAudio leaves audio tracks out.
    virtual double contentMaxTime(bool withoutAudio) = 0;
    virtual std::string uuid() = 0;
    virtual QZJWTrackGroup* addGroupAtIndex(int index) = 0;
    virtual QZJWTrackGroup* group(const std::string& id) = 0;
    virtual QZJWTrackGroup* groupAtIndex(int index) = 0;
    virtual void moveGroupTo(const std::string& id, int index) = 0;
    virtual void deleteGroup(const std::string& id) = 0;
    virtual std::list<QZJWTrackGroup*> groups() = 0;
    virtual void setDurationInFrame(int64_t frames) = 0;
    virtual void setDuration(double seconds) = 0;
    virtual bool setCurrentTime(double seconds) = 0;
    virtual bool setCurrentFrame(int64_t frame) = 0;
    virtual bool isComeToEnd() = 0;
    virtual bool stepForward() = 0;
    virtual int64_t currentFrame() = 0;
    virtual void draw() = 0;
    virtual unsigned int outputTexture() = 0;
    virtual void deleteTrack(const std::string& id) = 0;
    virtual QZJWTrack* cloneTrack(const std::string& id) = 0;
    virtual QZJWTrack* cloneTrack(QZJWTrack* source) = 0;
    // Tracks showing a media file, texture or composite; stickers; text.
    virtual QZJWTrack* createMediaTrack(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTrack* createStickerTrack(const QZJWResource& resource, double duration,
                                          QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTrack* createTextTrack(double duration, QZJW_ERROR_CODE* error) = 0;
    virtual QZJWTrack* track(const std::string& id) = 0;
    // A track playing an audio file or a video sequence's sound; `duration`
    // 0 plays the whole source.
    virtual QZJWAudioTrack* createAudioTrack(const QZJWResource& resource, double duration,
                                             QZJW_ERROR_CODE* error) = 0;
    virtual std::map<std::string, QZJWTrack*> tracks() = 0;
    virtual QZJWTrack* hitTest(float x, float y) = 0;
    virtual QZJWTrack* hitTest(float x, float y, QZJWTrackType type) = 0;
    virtual std::vector<QZJWTrack*> hitTestEx(float x, float y) = 0;
    virtual std::vector<QZJWTrack*> hitTestEx(float x, float y, QZJWTrackType type) = 0;
};

} // namespace QZEdit
