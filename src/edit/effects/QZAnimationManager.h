// A track's in and out animations, the last stage of its picture. One
// animation at a time plays: the latest in the list that covers the frame.
// Its layer alone goes into the manager's animation composition, which the
// track then shows in place of its own picture; the template draws that
// picture through its placeholder.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/effects/JwAnimationComp.h"
#include "edit/effects/QZAnimationEffectImpl.h"
#include "edit/effects/QZEffectList.h"
#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZAnimationManager : public QZEffectList<QZAnimationEffectImpl, QZJWAnimationEffect> {
public:
    explicit QZAnimationManager(QZRenderTrackImpl* track);
    // Copies of the other manager's animations, in order, each with a render
    // of its own.
    QZAnimationManager(QZRenderTrackImpl* track, QZAnimationManager& other);
    ~QZAnimationManager() override;

    // Null when the resource gives no animation package.
    QZAnimationEffectImpl* addAnimation(const QZJWResource& resource, int index);
    // Null for a null source or a copy without package.
    QZAnimationEffectImpl* addAnimationByCopy(const QZAnimationEffectImpl* effect, int index);
    // Kept also when its "pack" no longer loads: it is written back as read.
    QZAnimationEffectImpl* addAnimationFromJson(const rapidjson::Value& value, int index);
    QZAnimationEffectImpl* getAnimation(const std::string& id) { return find(id); }
    void getAnimations(std::vector<QZJWAnimationEffect*>& out) { list(out); }
    size_t numAnimations() { return count(); }
    bool removeAnimation(const std::string& id) { return remove(id); }
    bool removeAnimation(QZAnimationEffectImpl* effect);

    // Whether an animation with a package covers `seconds` of the track's
    // speed-adjusted timeline.
    bool visibleAtTime(double seconds);
    // Render thread, once per frame at the track's local time: prepares
    // every animation and, when one plays, puts its layer into the animation
    // composition and answers true.
    bool prepareForAnimation(const Orvane::Core::TimeUnit& local);
    // Only the animation that plays asks for source times.
    void generateSourceTime(const Orvane::Core::TimeUnit& local, std::map<std::string, std::vector<double>>& times);
    // Both empty until the first frame makes the composition.
    std::string mainCompSourceId();
    JwAnimationComp* animationComp();
    // Empties the animation composition (the layers are not deleted).
    void clearLayer();
    // The track's size changed (any thread): the next frame makes a new
    // composition of the new size; the old one and its source go at the
    // draw after.
    void markTrackContentChanged();
    void unprepare();

    // {"anims": [...]}
    void toJson(QZJsonWriter& writer) { writeJson(writer, "anims"); }
    void loadFromJson(const rapidjson::Value& value);

private:
    // Render thread: a new animation composition and its source for the
    // track's current size and frame rate, under names beginning with
    // `prefix`.
    void createComp(const std::string& prefix);
    // Render thread: the composition to draw into, made at the first frame
    // and again after a size change.
    JwAnimationComp* currentComp();
    // Render thread: the composition and its source go at the next draw.
    void dropComp();
    // The animation that plays at `local`, of those the mutex guards.
    QZAnimationEffectImpl* chooseLocked(double local);

    // Guards the composition pointer and its source key: the track's size
    // may change on another thread than the one that draws.
    std::mutex mCompMutex;
    JwAnimationComp* mAnimationComp = nullptr;
    std::string mMainCompSourceId;
    // Set by markTrackContentChanged on any thread.
    std::atomic<bool> mCompStale{false};
};

} // namespace QZEdit
