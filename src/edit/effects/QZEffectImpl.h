// What every effect of a track's lists shares: identity, duration, the track
// it works for, and the stage it adds to the track's picture. An effect kind
// without a resource package passes its input on unchanged.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "edit/effects/QZJWEffect.h"
#include "edit/values/QZJsonWriter.h"
#include "foundation/TimeUnit.h"
#include "gpu/GLTexture.h"

namespace QZEdit {

class QZRenderTrackImpl;

class QZEffectImpl : public virtual QZJWEffect {
public:
    explicit QZEffectImpl(QZRenderTrackImpl* track);
    // A copy for `track` under a new uuid.
    QZEffectImpl(QZRenderTrackImpl* track, const QZEffectImpl& other);
    ~QZEffectImpl() override = default;

    std::string uuid() const override { return mUuid; }
    // Without a package there is nothing to draw: such an effect is never
    // valid.
    bool isValid() override { return false; }
    double duration() override;
    void setDuration(double seconds) override;

    // A new effect of the same kind for `track`, at the same settings.
    virtual QZEffectImpl* copyFor(QZRenderTrackImpl* track) const = 0;
    // The picture after this stage at a local track time (render thread).
    virtual Orvane::Core::GLTexture process(Orvane::Core::GLTexture input,
                                            const Orvane::Core::TimeUnit& local);
    virtual void toJson(QZJsonWriter& writer);
    virtual void updateTimeline() {}
    virtual void markTrackContentChanged() {}
    virtual void unprepare() {}
    virtual void generateSourceTime(const Orvane::Core::TimeUnit&,
                                    std::map<std::string, std::vector<double>>&) {}

    QZRenderTrackImpl* track() const { return mTrack; }

protected:
    QZRenderTrackImpl* mTrack;
    std::string mUuid;
    mutable std::mutex mMutex;
    double mDuration = 0.0;
};

} // namespace QZEdit

namespace QZEdit {

// Takes the effect out of use at once and deletes it at the track's next
// draw, on the render thread that may still be drawing it.
void QZDeferEffectDeletion(QZRenderTrackImpl* track, QZEffectImpl* effect);

} // namespace QZEdit
