#pragma once

#include <memory>
#include <string>

#include "host/QZCompositeDelegate.h"
#include "host/QZTrackDataDelegate.h"
#include "host/internal/QZEditLink.h"

namespace QZEdit {
class QZJWComposite;
} // namespace QZEdit

// A host's handle on one sub-composite of an edit: a timeline of its own
// size and length that a media track of another composite can show. It
// offers the edit manager's composite operations for that sub-composite.
// It keeps the composite's id and the edit's link and looks the composite up
// again on every call: once the composite is deleted or the edit stopped,
// every operation answers its neutral value.
//
// Two wrappers of one composite are equal.
//
// Like every host call, each operation comes from one thread at a time and
// holds the edit's draw lock while it reaches the engine (QZEditManager.h).
class QZComposite : public QZCompositeDelegate, public QZTrackDataDelegate {
public:
    ~QZComposite() override = default;

    QZComposite(const QZComposite&) = delete;
    QZComposite& operator=(const QZComposite&) = delete;

    // Refused: a wrapper is made only from an engine composite. Logs
    // "QZComposite init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZComposite> create();

    const std::string& compositeId() const { return mCompositeId; }
    const std::string& getCompositeId() const { return mCompositeId; }
    // The wrapper then addresses that composite.
    void setCompositeId(const std::string& id) { mCompositeId = id; }

    bool isEqual(const QZComposite& other) const { return mCompositeId == other.mCompositeId; }
    bool operator==(const QZComposite& other) const { return isEqual(other); }
    bool operator!=(const QZComposite& other) const { return !isEqual(other); }

    // QZCompositeDelegate
    int width() const override;
    int height() const override;
    int fps() const override;
    int64_t frames() const override;
    double duration() const override;
    double contentMaxTime(bool withoutAudio) const override;
    void setDurationInFrame(int64_t frames) override;
    void setDuration(double seconds) override;

    // QZTrackDataDelegate
    std::shared_ptr<QZTrackGroup> group(const std::string& groupId) const override;
    std::shared_ptr<QZTrackGroup> addNewGroup() override;
    std::shared_ptr<QZTrackGroup> insertNewGroupAt(int index) override;
    void deleteGroup(const std::string& groupId) override;
    void moveGroup(const std::string& groupId, int index) override;
    std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> groups() const override;
    std::shared_ptr<QZMediaTrack> createMediaTrack(const std::string& path) override;
    std::shared_ptr<QZMediaTrack>
    createMediaTrackWithComposite(const std::shared_ptr<QZComposite>& composite) override;
    std::shared_ptr<QZStickerTrack> createStickerTrack(const std::string& path, double seconds) override;
    std::shared_ptr<QZTextTrack> createTextTrack(double seconds) override;
    std::shared_ptr<QZAudioTrack> createAudioTrack(const std::string& path) override;
    void deleteTrack(const std::string& trackId) override;
    std::shared_ptr<QZTrack> cloneTrack(const std::string& trackId) override;
    std::shared_ptr<QZTrack> hitPoint(const QZPoint& point) const override;
    std::shared_ptr<QZTrack> hitPoint(const QZPoint& point, unsigned int type) const override;

    // For the host layer's own classes. A wrapper of the composite; null for
    // a null composite. The caller holds a Use.
    static std::shared_ptr<QZComposite> compositeWith(const std::shared_ptr<QZEditLink>& link,
                                                      QZEdit::QZJWComposite* composite);
    // Fresh lookup among the edit's sub-composites under a call's Use; null
    // when gone.
    QZEdit::QZJWComposite* getComposite(const QZEditLink::Use& use) const;
    const std::shared_ptr<QZEditLink>& link() const { return mLink; }

protected:
    // Records the composite's id; `composite` is live (the caller holds a Use).
    QZComposite(std::shared_ptr<QZEditLink> link, QZEdit::QZJWComposite* composite);

private:
    std::shared_ptr<QZEditLink> mLink;
    std::string mCompositeId;
};
