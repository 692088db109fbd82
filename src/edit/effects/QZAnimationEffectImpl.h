// An in or out animation of a track: an animation template that shows the
// track's picture in one of its assets (the placeholder named by
// "videoanim"."asset"). The template's compositions and assets are loaded
// into the edit's render manager, the placeholder is replaced by a texture
// source fed with the track picture every frame, and the template's main
// composition is shown by one collapsed layer of the animation manager's
// composition, fitted to the track.
//
// A new template is built at once on the caller's thread and replaces the
// one in use at the next prepare on the render thread, which also makes and
// fits its layer: only that thread reads the track's size and writes the
// animation composition.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/effects/QZTemplateRender.h"
#include "edit/resources/QZJWResource.h"
#include "edit/resources/QZTemplateKindPackage.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {
class AVSource;
class RenderAVLayer;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZAnimationEffectImpl;

// The template's main composition: maps the animation layer's time into the
// template by the effect's extend type.
class QZAnimationEffectComp : public Orvane::Core::RenderComp {
public:
    QZAnimationEffectComp(QZAnimationEffectImpl* effect, Orvane::Core::RenderComp* parent, const std::string& name);
    bool setCurrentCompTime(const Orvane::Core::TimeUnit& time) override;

private:
    QZAnimationEffectImpl* mEffect;
};

class QZAnimationEffectImpl : public QZJWAnimationEffect, public QZBaseEffectImpl {
public:
    // `comp` is the animation manager's composition, the parent of the
    // layers this animation builds.
    QZAnimationEffectImpl(QZRenderTrackImpl* track, Orvane::Core::RenderComp* comp);
    // A copy under a new uuid with a render of its own.
    QZAnimationEffectImpl(QZRenderTrackImpl* track, Orvane::Core::RenderComp* comp,
                          const QZAnimationEffectImpl& other);
    QZAnimationEffectImpl(QZRenderTrackImpl* track, Orvane::Core::RenderComp* comp, const rapidjson::Value& value);
    ~QZAnimationEffectImpl() override;

    // Without a composition: the manager that takes it in hands it its own
    // through markTrackContentChanged.
    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    QZPackage* package() override;
    // -201 for an invalid resource or a template that cannot be built,
    // -202 for one that is no animation; on failure the previous package
    // and render stay.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    // The package's resource; null without package.
    QZJWResource* resource();

    // The track picture the placeholder shows from the next prepare on.
    void setSourceTexture(Orvane::Core::GLTexture texture);
    // Render thread, before each frame: swaps in a waiting render, makes or
    // re-fits its layer in the animation composition and feeds the
    // placeholder.
    void prepare();
    // The same, drawing into the manager's composition `comp`: a layer in
    // another one moves into it and is re-fitted.
    void prepare(Orvane::Core::RenderComp* comp);
    void unprepare() override;
    // The layer of the render in use (made at the prepare that swapped it
    // in); null before or without render.
    Orvane::Core::RenderAVLayer* getRenderLayer();
    // The same: what a frame draws.
    Orvane::Core::RenderAVLayer* currentLayer();
    // The template's main composition, the same way; null without one.
    Orvane::Core::RenderComp* getCurrentRender();
    // The texture source in the placeholder's place, the same way; null
    // when the template names no placeholder.
    Orvane::Core::AVSource* getPlaceholderSource();
    // The manager's composition changed: the layer moves into `comp` and is
    // fitted to the track's size at the next prepare. Any thread.
    void markTrackContentChanged(Orvane::Core::RenderComp* comp);
    // Render thread. `local` on the track's local timeline; asks whether or
    // not the animation covers it (the manager calls it only for the one it
    // shows).
    void generateSourceTime(double local, std::map<std::string, std::vector<double>>& times);
    void generateSourceTime(double local, Orvane::Core::RenderComp* comp,
                            std::map<std::string, std::vector<double>>& times);
    void generateSourceTime(const Orvane::Core::TimeUnit& local,
                            std::map<std::string, std::vector<double>>& times) override {
        generateSourceTime(local.seconds(), times);
    }

    // {"base": {...}, "anim": {"pack": {...}}}; a "pack" that cannot be
    // rebuilt is kept and written back as it was read.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

private:
    // A render leaves the composition it shows in before it is deleted: a
    // composition deletes the layers still in its list.
    struct RenderDeleter {
        void operator()(QZTemplateRender* render) const;
    };
    using RenderPtr = std::unique_ptr<QZTemplateRender, RenderDeleter>;

    // Null when the template cannot be built.
    RenderPtr createRender(QZAnimationPackage* package);
    // Render thread, under mRenderMutex: takes a waiting render and makes or
    // re-fits its layer; returns the render it replaced, to be deleted.
    RenderPtr swapInLocked();
    // Render thread: `comp` becomes the composition the layer lives in.
    void useComp(Orvane::Core::RenderComp* comp);
    // Deletes a render at the track's next draw, on the render thread: the
    // render manager's registries may not lose a source while a draw reads
    // them.
    void retire(RenderPtr render);
    QZTemplateRender* shownRender();
    int trackWidth() const;
    int trackHeight() const;

    // Set by the manager on the render thread, read by the host's copies and
    // by prepare.
    std::atomic<Orvane::Core::RenderComp*> mAnimationComp;
    // Read by the render thread outside the mutex.
    std::atomic<bool> mNeedSwap{false};
    // Set by markTrackContentChanged on any thread.
    std::atomic<bool> mNeedRefit{false};
    std::mutex mRenderMutex;
    // Guarded by mRenderMutex.
    std::unique_ptr<QZAnimationPackage> mPackage;
    RenderPtr mCurrentRender;
    RenderPtr mPendingRender;
    // Render thread only.
    Orvane::Core::GLTexture mSourceTexture;
};

} // namespace QZEdit
