// A track's video effects, in the order they act on its picture, and the
// track's video effect stage: each visible effect draws its template,
// through its layer alone in the track's effect composition, over the
// previous effect's output, which reaches it through the template's
// placeholder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZVideoEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZVideoEffectManager : public QZEffectList<QZVideoEffectImpl, QZJWVideoEffect> {
public:
    explicit QZVideoEffectManager(QZRenderTrackImpl* track) : QZEffectList(track) {}
    // Copies of the other manager's effects that load; the others are left
    // out.
    QZVideoEffectManager(QZRenderTrackImpl* track, QZVideoEffectManager& other);

    // Each returns null, and changes nothing, when the effect it makes has
    // no package. 0 inserts in front; a negative position or one at or past
    // the end appends.
    QZVideoEffectImpl* addVideoEffect(const QZJWResource& resource, int index);
    QZVideoEffectImpl* addVideoEffectByCopy(const QZVideoEffectImpl* effect, int index);
    // Also keeps an effect whose "pack" no longer loads, to write it back.
    QZVideoEffectImpl* addVideoEffectFromJson(const rapidjson::Value& value, int index);
    QZVideoEffectImpl* getVideoEffect(const std::string& id) { return find(id); }
    void getVideoEffects(std::vector<QZJWVideoEffect*>& out) { list(out); }
    size_t numVideoEffects() { return count(); }
    // The effect leaves the list at once and is deleted at the next draw.
    bool removeVideoEffect(const std::string& id) { return remove(id); }

    // The stage, on the render thread: setSourceTexture, draw at the track's
    // local time, getOutputTexture. Without a drawn effect the output is the
    // input.
    void draw(const Orvane::Core::TimeUnit& local);
    void generateSourceTime(const Orvane::Core::TimeUnit& local,
                            std::map<std::string, std::vector<double>>& times);

    void toJson(QZJsonWriter& writer) { writeJson(writer, "v_effs"); }
    // {"v_effs": [effect, ...]}; elements that make no effect are dropped.
    void loadFromJson(const rapidjson::Value& value);
};

} // namespace QZEdit
