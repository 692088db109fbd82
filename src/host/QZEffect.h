#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/internal/QZEditLink.h"

namespace QZEdit {
class QZJWBaseEffect;
class QZJWComposite;
class QZJWTrack;
} // namespace QZEdit

// A host's handle on one effect of a render track, and the root of the
// effect classes. It keeps the effect's id and kind, its track's and
// composite's ids and the edit's link, and finds the effect again on every
// call (composite, then track, then the track's list of the effect's kind):
// once any of them is gone, getters answer neutral values and setters do
// nothing.
//
// Times are seconds on the track's speed-adjusted timeline.
//
// Like every host call, each operation comes from one thread at a time and
// holds the edit's draw lock while it reaches the engine (QZEditManager.h).
class QZEffect {
public:
    virtual ~QZEffect() = default;

    QZEffect(const QZEffect&) = delete;
    QZEffect& operator=(const QZEffect&) = delete;

    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZEffect init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZEffect> create();

    // Where the effect starts, measured from the start of the track's
    // content, whatever its follow type (0 when gone).
    double startTime() const;
    double duration() const;
    void setDuration(double seconds);
    // 3 text animation, 4 filter, 5 animation, 6 video effect, 7 track
    // animation, 8 generic (0 when gone).
    uint64_t type() const;
    // 0 absolute, 1 from the content's start, 2 before the track's end,
    // 3 the whole track (1 when gone); the setter refuses other values.
    uint64_t followType() const;
    void setFollowType(uint64_t type);
    // The stored start, read by the follow type.
    double followOffsetTime() const;
    void setFollowOffsetTime(double seconds);
    // 0 loop by speed, 1 loop, 2 stretch, 3 once (2 when gone); the setter
    // refuses other values.
    uint64_t extendType() const;
    void setExtendType(uint64_t type);
    // How fast the effect's template plays (1 when gone).
    double speed() const;
    void setSpeed(double speed);
    // Seconds one template run lasts (1 when gone).
    double durationOfOneCycle() const;
    void setDurationOfOneCycle(double seconds);

    const std::string& effectId() const { return mEffectId; }
    const std::string& getEffectId() const { return mEffectId; }
    void setEffectId(const std::string& id) { mEffectId = id; }
    const std::string& trackId() const { return mTrackId; }
    void setTrackId(const std::string& id) { mTrackId = id; }
    const std::string& compositeId() const { return mCompositeId; }
    void setCompositeId(const std::string& id) { mCompositeId = id; }

    // Equal effect ids, whatever the classes.
    bool isEqual(const QZEffect& other) const { return mEffectId == other.mEffectId; }
    bool operator==(const QZEffect& other) const { return isEqual(other); }
    bool operator!=(const QZEffect& other) const { return !isEqual(other); }

    // For the host layer's own classes. The wrapper of the effect's kind;
    // null for a null effect or a kind without a wrapper (transitions).
    // The caller holds a Use, so `effect` is live.
    static std::shared_ptr<QZEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                QZEdit::QZJWBaseEffect* effect);
    // Fresh lookups under a call's Use; null when gone.
    QZEdit::QZJWComposite* getComposite(const QZEditLink::Use& use) const;
    QZEdit::QZJWTrack* getTrack(const QZEditLink::Use& use) const;
    QZEdit::QZJWBaseEffect* getEffect(const QZEditLink::Use& use) const;
    const std::shared_ptr<QZEditLink>& link() const { return mLink; }

protected:
    // Records the effect's ids; `effect` is live (the caller holds a Use).
    QZEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);

    // The looked-up effect as the interface a kind needs; null when gone or
    // of another kind.
    template <class T> T* getEffectAs(const QZEditLink::Use& use) const {
        return dynamic_cast<T*>(getEffect(use));
    }

private:
    std::shared_ptr<QZEditLink> mLink;
    int mEffectType = 0;
    std::string mEffectId;
    std::string mTrackId;
    std::string mCompositeId;
};
