// A track's video effects, in the order they act on its picture.
#pragma once

#include <string>
#include <vector>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZVideoEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZVideoEffectManager : public QZEffectList<QZVideoEffectImpl, QZJWVideoEffect> {
public:
    explicit QZVideoEffectManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    QZVideoEffectManager(QZRenderTrackImpl* track, QZVideoEffectManager& other)
        : QZEffectList(track, other) {}

    QZVideoEffectImpl* addVideoEffect(const QZJWResource& resource, int index) {
        // Only a valid package of this kind makes an effect; none can be built yet.
        (void)resource;
        (void)index;
        return nullptr;
    }
    QZVideoEffectImpl* addVideoEffectByCopy(const QZVideoEffectImpl* effect, int index) {
        return insertCopy(effect, index);
    }
    QZVideoEffectImpl* getVideoEffect(const std::string& id) { return find(id); }
    void getVideoEffects(std::vector<QZJWVideoEffect*>& out) { list(out); }
    size_t numVideoEffects() { return count(); }
    bool removeVideoEffect(const std::string& id) { return remove(id); }

    void toJson(QZJsonWriter& writer) { writeJson(writer, "v_effs"); }
    void loadFromJson(const rapidjson::Value& value) { readJson(value, "v_effs"); }
};

} // namespace QZEdit
