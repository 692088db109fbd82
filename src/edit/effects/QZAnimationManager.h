// A track's in and out animations, the last stage of its picture.
#pragma once

#include <string>
#include <vector>

#include "edit/effects/QZAnimationEffectImpl.h"
#include "edit/effects/QZEffectList.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZAnimationManager : public QZEffectList<QZAnimationEffectImpl, QZJWAnimationEffect> {
public:
    explicit QZAnimationManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    QZAnimationManager(QZRenderTrackImpl* track, QZAnimationManager& other) : QZEffectList(track, other) {}

    QZAnimationEffectImpl* addAnimation(const QZJWResource& resource, int index) {
        // Only a valid package of this kind makes an effect; none can be built yet.
        (void)resource;
        (void)index;
        return nullptr;
    }
    QZAnimationEffectImpl* addAnimationByCopy(const QZAnimationEffectImpl* effect, int index) {
        return insertCopy(effect, index);
    }
    QZAnimationEffectImpl* getAnimation(const std::string& id) { return find(id); }
    void getAnimations(std::vector<QZJWAnimationEffect*>& out) { list(out); }
    size_t numAnimations() { return count(); }
    bool removeAnimation(const std::string& id) { return remove(id); }

    // Whether an animation shows at a local time; its composition then
    // takes over the track's content. None can show without a package.
    bool prepareForAnimation(const Orvane::Core::TimeUnit&) { return false; }
    std::string mainCompSourceId() const { return std::string(); }
    void clearLayer() {}
    void toJson(QZJsonWriter& writer) { writeJson(writer, "anims"); }
    void loadFromJson(const rapidjson::Value& value) { readJson(value, "anims"); }
};

} // namespace QZEdit
