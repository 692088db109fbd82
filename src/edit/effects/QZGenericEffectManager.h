// A track's generic effects in drawing order, and the track's first effect
// stage: the wrapped render effects run one after another over the track's
// effect composition's two textures, each reading the previous result, with
// no texture of their own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZGenericEffectImpl.h"

namespace QZEdit {

class QZGenericEffectManager : public QZEffectList<QZGenericEffectImpl, QZJWGenericEffect> {
public:
    explicit QZGenericEffectManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    // Copies of the other manager's effects, in order, for `track`.
    QZGenericEffectManager(QZRenderTrackImpl* track, QZGenericEffectManager& other)
        : QZEffectList(track, other) {}

    // Each returns null, and changes nothing, for a type outside 0 to 5. 0
    // inserts in front; a negative position or one at or past the end
    // appends.
    QZGenericEffectImpl* addGenericEffect(QZJWGenericEffectType type, int index);
    QZGenericEffectImpl* addGenericEffectByCopy(const QZGenericEffectImpl* effect, int index);
    // One "gens" element; null without an integer "g_type" of 0 to 5 in its
    // "gen" object.
    QZGenericEffectImpl* addGenericEffectFromJson(const rapidjson::Value& element, int index);
    QZGenericEffectImpl* getGenericEffect(const std::string& id) { return find(id); }
    // Appends to what `out` holds.
    void getGenericEffects(std::vector<QZJWGenericEffect*>& out) { list(out); }
    size_t numGenericEffects() { return count(); }
    // The effect leaves the list at once and is deleted at the next draw.
    bool removeGenericEffect(const std::string& id) { return remove(id); }
    bool removeGenericEffect(QZGenericEffectImpl* effect);

    // The stage, on the render thread: setSourceTexture, draw at the track's
    // local time, getOutputTexture. Without an effect to draw the output is
    // the input itself.
    void draw(const Orvane::Core::TimeUnit& local);
    void generateSourceTime(const Orvane::Core::TimeUnit& local,
                            std::map<std::string, std::vector<double>>& times);
    // Frees the GL resources of every render effect made so far.
    void unprepare();

    // {"gens": [effect, ...]}.
    void toJson(QZJsonWriter& writer) { writeJson(writer, "gens"); }
    // Elements that make no effect are dropped with a log line.
    void loadFromJson(const rapidjson::Value& value);
};

} // namespace QZEdit
