// A video effect: a video effect template laid over one track's picture.
// The template's compositions and assets live in the edit's render manager
// (a QZTemplateRender); its placeholder asset ("videoeff"."asset") shows the
// picture before this effect, and its main composition is drawn through one
// collapsed layer of the track's effect composition. The track's video
// effect manager chains the effects, each reading the previous one's output.
//
// With "size_adapt" 1 the track picture keeps its aspect ratio inside the
// placeholder: a small fit composition of the placeholder's size shows the
// picture fitted into it, and the effect layer scales the template up by the
// same ratio so that the picture lands where it was.
//
// setResource builds the template's compositions and sources on the
// caller's thread. Everything that depends on the track (the placeholder's
// replacement, the fit composition and the effect layer) is made at the
// next prepare on the render thread, where the track's size is read and its
// layer tree lives.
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

class QZVideoEffectImpl;

// The template's main composition: maps the effect layer's time into the
// template by the effect's extend type and speed.
class QZVideoEffectComp : public Orvane::Core::RenderComp {
public:
    QZVideoEffectComp(QZVideoEffectImpl* effect, Orvane::Core::RenderComp* parent, const std::string& name);
    bool setCurrentCompTime(const Orvane::Core::TimeUnit& time) override;

private:
    QZVideoEffectImpl* mEffect;
};

class QZVideoEffectImpl : public QZJWVideoEffect, public QZBaseEffectImpl {
public:
    explicit QZVideoEffectImpl(QZRenderTrackImpl* track);
    // Same timing, a new uuid, a template of its own and `other`'s size-adapt
    // mode.
    QZVideoEffectImpl(QZRenderTrackImpl* track, const QZVideoEffectImpl& other);
    QZVideoEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value);
    ~QZVideoEffectImpl() override;

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    QZPackage* package() override;

    // -201 for an invalid resource or a template that cannot be built, -202
    // for another type than a video effect; on failure the package, the
    // render and the settings stay as they were. A template's
    // "videoeff"."time_extend" and "size_adapt" replace the effect's.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    // The package's resource; null without package.
    QZJWResource* resource();

    // 1 keeps the track picture's aspect ratio, anything else stretches it.
    int sizeAdapt() const { return mSizeAdapt.load(); }

    // The picture this effect reads, fed to the placeholder at prepare.
    void setSourceTexture(Orvane::Core::GLTexture texture) { mSourceTexture = texture; }
    // Render thread, before each draw: swaps in a waiting render, lays it
    // out on the track, honours a track change and feeds the placeholder.
    void prepare();
    void unprepare() override;
    // The layer of the render in use (render thread, after prepare); null
    // without one. A waiting render gets its layer only when swapped in.
    Orvane::Core::RenderAVLayer* getRenderLayer();
    // The main composition of the waiting render, else of the one in use.
    Orvane::Core::RenderComp* getCurrentRender();
    // The texture source that shows the picture inside the render in use:
    // in the placeholder's place, or inside the fit composition. Null when
    // the template names no placeholder it has.
    Orvane::Core::AVSource* getTextureSource();
    // The track's size or effect composition changed: at the next prepare
    // the layer moves into the track's effect composition and is stretched
    // to the track, whatever the size-adapt mode.
    void markTrackContentChanged() override;
    // `local` on the track's local timeline; only a visible effect adds times.
    using QZBaseEffectImpl::generateSourceTime;
    void generateSourceTime(double local, std::map<std::string, std::vector<double>>& times);

    // {"base": {...}, "v_eff": {"s_adapt": n, "pack": {...}}}; a "pack" that
    // cannot be rebuilt is kept and written back as it was read.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

private:
    struct Render;

    // Null when the template cannot be built.
    std::unique_ptr<Render> createRender(QZVideoEffectPackage* package);
    // Render thread: the placeholder's replacement and the effect layer.
    void layOut(Render& render);
    void fitPicture(Render& render, Orvane::Core::AVSource* placeholder, int trackWidth, int trackHeight);
    // Deletes a render at the track's next draw, on the render thread: the
    // render manager's registries may not lose a source while a draw reads
    // them.
    void retire(std::unique_ptr<Render> render);

    std::atomic<int> mSizeAdapt{0};
    // Set when a render waits for the next prepare; read outside the mutex.
    std::atomic<bool> mNeedSwap{false};
    // Set by markTrackContentChanged on any thread; honoured at prepare.
    std::atomic<bool> mTrackChanged{false};
    // Guards the package and both renders.
    std::mutex mRenderMutex;
    std::unique_ptr<Render> mCurrentRender;
    std::unique_ptr<Render> mPendingRender;
    // Render thread only.
    Orvane::Core::GLTexture mSourceTexture;
    std::unique_ptr<QZVideoEffectPackage> mPackage;
};

} // namespace QZEdit
