// An audio track: its timing on the composite's timeline (stored start S,
// source offset O, source duration D), its sound settings and enable state,
// all mirrored in the mixer description that the edit audio manager pushes
// when the track is marked changed. Setters may run while another thread
// pulls sound: the description and the flag are guarded by the track's lock.
#pragma once

#include <mutex>
#include <string>

#include <rapidjson/document.h>

#include "audio/AudioTrackInfo.h"
#include "edit/audio/QZJWAudioTrack.h"

namespace QZEdit {

class QZCompositeImpl;

class QZAudioTrackImpl : public QZJWAudioTrack {
public:
    // From an audio file or video-sequence resource; a duration of 0 plays
    // the whole source.
    QZAudioTrackImpl(QZCompositeImpl* composite, const QZJWResource& resource, double duration);
    // A copy (new id, disabled until it joins a group).
    QZAudioTrackImpl(QZCompositeImpl* composite, const QZAudioTrackImpl& source);
    // From its document object.
    QZAudioTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value);
    ~QZAudioTrackImpl() override = default;

    bool isValid() override;
    bool enabled() override;
    void setEnable(bool enable) override;
    bool loop() override;
    void setLoop(bool loop) override;
    void moveToTime(double seconds) override;
    void setStartTime(double seconds) override;
    void setOffsetTime(double seconds) override;
    void setDuration(double seconds) override;
    double trackStartTime() const override;
    double trackDisplayTime() const override;
    double trackOffsetTime() const override;
    double trackDuration() const override;
    double trackSourceDuration() const override;
    bool visibleAtTime(double seconds) override;
    QZJWTrackType trackType() const override { return QZJWTrackTypeAudio; }
    std::string trackId() const override;
    std::string groupId() const override;
    QZJWComposite* composite() const override;
    void addToGroup(const std::string& groupId) override;
    void removeFromGroup() override;
    QZJWTrack* copyInto(QZCompositeImpl* target) override;
    void toJson(QZJsonWriter& writer) override;

    void setFadeInDuration(double seconds) override;
    void setFadeOutDuration(double seconds) override;
    void setVolume(float volume) override;
    void setPitch(float pitch) override;
    void setSpeed(float speed) override;
    double fadeInDuration() override;
    double fadeOutDuration() override;
    float volume() override;
    float pitch() override;
    float speed() override;
    QZJWResource resource() override;

    // A copy of the description, taken under the track's lock.
    virtual Orvane::Audio::AudioTrackInfo audioTrackInfo();
    virtual void setInternalEnable(bool enable);
    virtual QZAudioTrackImpl* clone();

    bool isDirty();
    void markDirty(bool dirty);
    // When changed: copies the description and clears the flag in one step,
    // so that a change made meanwhile is not lost.
    bool takeChangedInfo(Orvane::Audio::AudioTrackInfo& info);
    // retime false: only the speed changes (the caller places the times).
    void setSpeedInternal(float speed, bool retime);
    void setTrackId(const std::string& id);
    QZCompositeImpl* compositeImpl() const { return mComposite; }

private:
    void loadFromJson(const rapidjson::Value& value);
    void buildInfo();
    void setEffectiveEnable();
    // Keeps S at in point − O, so that a reload restores the in point.
    void anchorStart();
    // Whether a time (a length for "duration") lies within the timeline's
    // reach; a warning names `what` when not.
    bool timeFits(double seconds, const char* what) const;
    // Holds a fade to 0..the track's length, logging `name`; false for a
    // value that is not finite.
    bool holdFadeLocked(double& seconds, const char* name) const;

    double mStart = 0.0;
    double mOffset = 0.0;
    double mSourceDuration = 0.0;
    QZCompositeImpl* mComposite;
    bool mOwnEnable = true;
    bool mGroupEnable = false;
    bool mChanged = true;
    std::string mGroupId;
    Orvane::Audio::AudioTrackInfo mInfo;
    QZJWResource mResource;
    // The "pack" text as read, written back even when the file is away.
    std::string mPackText;
    mutable std::mutex mMutex;
};

} // namespace QZEdit
