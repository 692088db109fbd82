#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/internal/QZEditLink.h"

namespace QZEdit {
class QZJWComposite;
class QZJWTrack;
} // namespace QZEdit

// A host's handle on one track of an edit, and the root of the track
// classes. It keeps the track's id, its composite's id and the edit's link,
// and looks the engine track up again on every call: once the track, its
// composite or the edit is gone, getters answer neutral values (false, 0,
// nullopt) and setters do nothing.
//
// Wrappers are shared objects made by the edit manager, composites and
// groups. Two wrappers of one track are equal, whatever their classes.
//
// Like every host call, each operation comes from one thread at a time and
// holds the edit's draw lock while it reaches the engine (QZEditManager.h).
class QZTrack {
public:
    virtual ~QZTrack() = default;

    QZTrack(const QZTrack&) = delete;
    QZTrack& operator=(const QZTrack&) = delete;

    // Refused: a wrapper is made only from an engine track. Logs
    // "QZTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZTrack> create();

    bool isValid() const;
    bool enabled() const;
    void setEnabled(bool enabled);
    bool loop() const;
    void setLoop(bool loop);
    // Seconds on the composite's timeline: start + offset.
    double displayTime() const;
    // Moves the offset so that the track shows from `seconds`; the start stays.
    void setDisplayTime(double seconds);
    double startTime() const;
    void setStartTime(double seconds);
    double offsetTime() const;
    void setOffsetTime(double seconds);
    double duration() const;
    void setDuration(double seconds);
    // 0 media, 1 sticker, 2 text, 3 audio (0 when gone).
    unsigned int type() const;
    std::optional<std::string> groupId() const;
    bool visibleAtTime(double seconds) const;

    const std::string& trackId() const { return mTrackId; }
    const std::string& getTrackId() const { return mTrackId; }
    // The wrapper then addresses that track.
    void setTrackId(const std::string& id) { mTrackId = id; }
    const std::string& compositeId() const { return mCompositeId; }
    void setCompositeId(const std::string& id) { mCompositeId = id; }

    // Equal track ids; the composite ids are not compared.
    bool isEqual(const QZTrack& other) const { return mTrackId == other.mTrackId; }
    bool operator==(const QZTrack& other) const { return isEqual(other); }
    bool operator!=(const QZTrack& other) const { return !isEqual(other); }

    // For the host layer's own classes. The wrapper of the track's kind
    // (media, sticker, text, audio); null for a null track or another kind.
    static std::shared_ptr<QZTrack> trackWith(const std::shared_ptr<QZEditLink>& link, QZEdit::QZJWTrack* track);
    // Fresh lookups under a call's Use; null when gone.
    QZEdit::QZJWComposite* getComposite(const QZEditLink::Use& use) const;
    QZEdit::QZJWTrack* getTrack(const QZEditLink::Use& use) const;
    const std::shared_ptr<QZEditLink>& link() const { return mLink; }

protected:
    // Records the track's ids; `track` is live (the caller holds a Use).
    QZTrack(std::shared_ptr<QZEditLink> link, QZEdit::QZJWTrack* track);

    // The looked-up track as the interface a kind needs; null when gone or
    // of another kind.
    template <class T>
    T* getTrackAs(const QZEditLink::Use& use) const {
        return dynamic_cast<T*>(getTrack(use));
    }

private:
    std::shared_ptr<QZEditLink> mLink;
    std::string mTrackId;
    std::string mCompositeId;
};
