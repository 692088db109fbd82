// A track's track animations and the two invisible layers they move it by:
// the animate layer carries the chosen animation's transform of the frame,
// the parent layer above it the track's own position and scale. Each frame
// the last animation in the list that covers the time drives the track.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/layers/RenderNullLayer.h"
#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZTrackAnimationEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZTrackAnimationManager : public QZEffectList<QZTrackAnimationEffectImpl, QZJWTrackAnimationEffect> {
public:
    explicit QZTrackAnimationManager(QZRenderTrackImpl* track);
    // Copies of the other manager's valid effects, in order.
    QZTrackAnimationManager(QZRenderTrackImpl* track, QZTrackAnimationManager& other);
    ~QZTrackAnimationManager() override;

    QZRenderTrackImpl* track() const { return mTrack; }
    Orvane::Core::RenderNullLayer* animateLayer() const { return mAnimateLayer.get(); }
    Orvane::Core::RenderNullLayer* parentLayer() const { return mParentLayer.get(); }

    // Null when the resource gives no package (invalid or another type).
    QZTrackAnimationEffectImpl* addTrackAnimation(const QZJWResource& resource, double duration, int index);
    QZTrackAnimationEffectImpl* addTrackAnimation(const QZJWResource& resource, QZJWEffectTimeFollowType follow,
                                                  double duration, int index);
    // Null for a null source or a copy without package.
    QZTrackAnimationEffectImpl* addTrackAnimationByCopy(const QZTrackAnimationEffectImpl* effect, int index);
    // Kept also without package: its "pack" is written back as it was read.
    QZTrackAnimationEffectImpl* addTrackAnimationFromJson(const rapidjson::Value& value, int index);
    QZTrackAnimationEffectImpl* getTrackAnimation(const std::string& id) { return find(id); }
    void getTrackAnimations(std::vector<QZJWTrackAnimationEffect*>& out) { list(out); }
    size_t numTrackAnimations() { return count(); }
    bool removeTrackAnimation(const std::string& id) { return remove(id); }

    // Whether an animation applies at `seconds` of the track's timeline
    // (from its start); when one does, its transform is in the animate layer.
    bool updateTrackAnimation(double seconds);

    // {"t_anims": [...]}
    void toJson(QZJsonWriter& writer) { writeJson(writer, "t_anims"); }
    void loadFromJson(const rapidjson::Value& value);

private:
    std::unique_ptr<Orvane::Core::RenderNullLayer> mAnimateLayer;
    std::unique_ptr<Orvane::Core::RenderNullLayer> mParentLayer;
};

} // namespace QZEdit
