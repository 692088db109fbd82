// A track's generic adjustments, the first stage of its picture.
#pragma once

#include <string>
#include <vector>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZGenericEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZGenericEffectManager : public QZEffectList<QZGenericEffectImpl, QZJWGenericEffect> {
public:
    explicit QZGenericEffectManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    QZGenericEffectManager(QZRenderTrackImpl* track, QZGenericEffectManager& other)
        : QZEffectList(track, other) {}

    QZGenericEffectImpl* addGenericEffect(QZJWGenericEffectType type, int index) {
        // Only a valid package of this kind makes an effect; none can be built yet.
        (void)type;
        (void)index;
        return nullptr;
    }
    QZGenericEffectImpl* addGenericEffectByCopy(const QZGenericEffectImpl* effect, int index) {
        return insertCopy(effect, index);
    }
    QZGenericEffectImpl* getGenericEffect(const std::string& id) { return find(id); }
    void getGenericEffects(std::vector<QZJWGenericEffect*>& out) { list(out); }
    size_t numGenericEffects() { return count(); }
    bool removeGenericEffect(const std::string& id) { return remove(id); }

    void toJson(QZJsonWriter& writer) { writeJson(writer, "gens"); }
    void loadFromJson(const rapidjson::Value& value) { readJson(value, "gens"); }
};

} // namespace QZEdit
