// A track's filters, in the order they grade its picture.
#pragma once

#include <string>
#include <vector>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZFilterManager : public QZEffectList<QZFilterEffectImpl, QZJWFilterEffect> {
public:
    explicit QZFilterManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    QZFilterManager(QZRenderTrackImpl* track, QZFilterManager& other) : QZEffectList(track, other) {}

    QZFilterEffectImpl* addFilter(const QZJWResource& resource, int index) {
        // Only a valid package of this kind makes an effect; none can be built yet.
        (void)resource;
        (void)index;
        return nullptr;
    }
    QZFilterEffectImpl* addFilterByCopy(const QZFilterEffectImpl* effect, int index) {
        return insertCopy(effect, index);
    }
    QZFilterEffectImpl* getFilter(const std::string& id) { return find(id); }
    void getFilters(std::vector<QZJWFilterEffect*>& out) { list(out); }
    size_t numFilters() { return count(); }
    bool removeFilter(const std::string& id) { return remove(id); }

    void toJson(QZJsonWriter& writer) { writeJson(writer, "filters"); }
    void loadFromJson(const rapidjson::Value& value) { readJson(value, "filters"); }
};

} // namespace QZEdit
