// A track animation: a template of per-frame transforms (anchor, position,
// scale, rotation, opacity) authored for a frame of the package's size,
// replayed on a whole track scaled to the track's width. Its manager picks
// the animation time; the effect writes the transform of that time into the
// layer the track hangs under.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <rapidjson/document.h>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/resources/QZJWResource.h"
#include "edit/resources/QZTrackAnimationPackage.h"
#include "template/TransformManager.h"

namespace QZEdit {

class QZTrackAnimationEffectImpl : public QZJWTrackAnimationEffect, public QZBaseEffectImpl {
public:
    QZTrackAnimationEffectImpl(QZRenderTrackImpl* track, const QZJWResource& resource, double duration);
    QZTrackAnimationEffectImpl(QZRenderTrackImpl* track, const QZTrackAnimationEffectImpl& other);
    QZTrackAnimationEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value);
    ~QZTrackAnimationEffectImpl() override;

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    QZPackage* package() override;
    // -201 for an invalid resource, -202 for one that is no track animation;
    // on failure the previous package and tables stay. Timing is kept.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    // The package's live resource; null without package.
    QZJWResource* resource();
    // The package's template length in seconds; 0 without package.
    double templateDuration();

    // Rebuilds the template table from the package's "transform"; the
    // rescaled table follows at its next use.
    void loadAnimationData();
    // The template table moved and scaled for the track's current width.
    // Reads the track's size: call it where frames are drawn, or while none is.
    void generateRescaleTransform();
    // Writes the transform at `seconds` of the template into frame 0 of
    // `target`; nothing while the rescaled table is empty. Rescales first
    // when the template or the track changed since the last frame.
    void processTransformData(double seconds, Orvane::Core::TransformManager* target);
    // The track's size is set while frames are drawn, so the rescale waits
    // for the next frame rather than reading it from the host's thread.
    void markTrackContentChanged() override { mRescaleStale = true; }

    Orvane::Core::TransformManager& originalTransform() { return mOriginal; }
    // The rescaled table, brought up to date first (as processTransformData).
    Orvane::Core::TransformManager& rescaleTransform();

    // {"base": {...}, "t_anim": {"pack": {...}}}; a "pack" that cannot be
    // rebuilt is kept and written back as it was read.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

private:
    // Guards the package pointer and the rescaled table.
    std::mutex mPackageMutex;
    std::unique_ptr<QZTrackAnimationPackage> mPackage;
    Orvane::Core::TransformManager mOriginal;
    Orvane::Core::TransformManager mRescaled;
    // The template's frame rate, read with its transform.
    double mFps = 0.0;
    // Set when the template table or the track's size changed; the rescaled
    // table is rebuilt before its next use.
    std::atomic<bool> mRescaleStale{false};
};

} // namespace QZEdit
