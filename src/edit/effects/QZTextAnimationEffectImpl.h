// A text animation: a template of per-character animators that a text
// track's characters play over the effect's placement. The effect keeps its
// own copy of the template's animator group, timed by the effect's start,
// duration, speed and extend type; the track's text effect state hands the
// groups visible at the frame's time to the text source. It draws nothing.
//
// A new template is read on the caller's thread and queued as the pending
// group; the render thread takes it over in prepare() and deletes the group
// it replaces, so every use of the group pointers goes through mGroupMutex.
// The group being played belongs to the render thread, which reads it
// without a lock while the text is drawn: a timing change reaches it at the
// next prepare(), and a pending group at once.
#pragma once

#include <memory>
#include <mutex>

#include <rapidjson/document.h>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/resources/QZJWResource.h"
#include "edit/resources/QZTextAnimationPackage.h"

namespace Orvane {
namespace Core {
class TextAnimatorGroup;
}
} // namespace Orvane

namespace QZEdit {

class QZTextAnimationEffectImpl : public QZJWTextAnimationEffect, public QZBaseEffectImpl {
public:
    // No template: not valid until setResource succeeds.
    explicit QZTextAnimationEffectImpl(QZRenderTrackImpl* track);
    QZTextAnimationEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value);
    // A copy for `track` under a new uuid, with its own copy of the template.
    QZTextAnimationEffectImpl(QZRenderTrackImpl* track, const QZTextAnimationEffectImpl& other);
    ~QZTextAnimationEffectImpl() override;

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    // -201 for an invalid resource or a template without animators, -202
    // for one that is no text animation; on failure the package and groups
    // stay as they were.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) override;
    QZJWResource* resource() override;
    QZPackage* package() override;
    // The effect's placement, speed and extend type onto the pending group
    // now and onto the played one at the next prepare().
    void updateTimeLine() override;
    // Render thread: makes the pending group current (deleting the previous
    // one), true when it did; brings the current group's timing up to date.
    bool prepare();
    // The pending group, else the current one; either may be null. The
    // render thread alone deletes groups, so a pointer taken elsewhere is
    // only good while no frame is prepared.
    Orvane::Core::TextAnimatorGroup* getCurrentGroup();
    // Render thread: the group the last prepare() left current.
    Orvane::Core::TextAnimatorGroup* playingGroup();

    // {"base": {...}, "t_anim": {"pack": {...}}}.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

private:
    Orvane::Core::TextAnimatorGroup* currentGroupLocked() const;
    // mGroupMutex held.
    void applyTiming(Orvane::Core::TextAnimatorGroup* group);

    // Guards the package and both groups.
    mutable std::mutex mGroupMutex;
    std::unique_ptr<QZTextAnimationPackage> mPackage;
    std::unique_ptr<Orvane::Core::TextAnimatorGroup> mCurrentGroup;
    std::unique_ptr<Orvane::Core::TextAnimatorGroup> mPendingGroup;
    // The timing changed since the current group last took it.
    bool mTimingChanged = false;
};

} // namespace QZEdit
