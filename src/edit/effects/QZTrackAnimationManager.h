// A track's track animations: motion applied over its transform.
#pragma once

#include <string>
#include <vector>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZTrackAnimationEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZTrackAnimationManager : public QZEffectList<QZTrackAnimationEffectImpl, QZJWTrackAnimationEffect> {
public:
    explicit QZTrackAnimationManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    QZTrackAnimationManager(QZRenderTrackImpl* track, QZTrackAnimationManager& other)
        : QZEffectList(track, other) {}

    QZTrackAnimationEffectImpl* addTrackAnimation(const QZJWResource& resource, double duration, int index) {
        // Only a valid package of this kind makes an effect; none can be built yet.
        (void)resource;
        (void)duration;
        (void)index;
        return nullptr;
    }
    QZTrackAnimationEffectImpl* addTrackAnimationByCopy(const QZTrackAnimationEffectImpl* effect, int index) {
        return insertCopy(effect, index);
    }
    QZTrackAnimationEffectImpl* getTrackAnimation(const std::string& id) { return find(id); }
    void getTrackAnimations(std::vector<QZJWTrackAnimationEffect*>& out) { list(out); }
    size_t numTrackAnimations() { return count(); }
    bool removeTrackAnimation(const std::string& id) { return remove(id); }

    // Whether a track animation applies at local seconds; none can without a
    // package, so the track keeps its own transform.
    bool updateTrackAnimation(double) { return false; }
    void toJson(QZJsonWriter& writer) { writeJson(writer, "t_anims"); }
    void loadFromJson(const rapidjson::Value& value) { readJson(value, "t_anims"); }
};

} // namespace QZEdit
