// A filter: a filter template laid over one track's picture at a strength
// (alpha) between 0 and 1. The template's compositions and assets live in
// the edit's render manager (a QZTemplateRender); its main composition is
// shown by one collapsed composition layer whose opacity is the alpha. The
// track's filter manager puts the layers of all visible filters above one
// input layer showing the track picture and draws them in one pass, so the
// template's layers act on that picture.
//
// setResource builds the new render on the caller's thread; it replaces the
// drawn one only at the next prepare, on the render thread, which also makes
// and fits its layer: only that thread reads the track's size and writes the
// layer tree.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/effects/QZTemplateRender.h"
#include "edit/resources/QZJWResource.h"
#include "edit/resources/QZTemplateKindPackage.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {
class RenderLayer;
class RenderComp;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZFilterEffectImpl : public QZJWFilterEffect, public QZBaseEffectImpl {
public:
    explicit QZFilterEffectImpl(QZRenderTrackImpl* track);
    // Same timing and alpha, a new uuid and a render of its own.
    QZFilterEffectImpl(QZRenderTrackImpl* track, const QZFilterEffectImpl& other);
    QZFilterEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value);
    ~QZFilterEffectImpl() override;

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    QZPackage* package() override;

    float getAlpha() const { return mAlpha.load(); }
    // Held to [0, 1]; a value that is not finite is refused with a warning.
    // The layer follows at the next prepare.
    void setAlpha(float alpha);
    // -201 for an invalid resource or a template that cannot be built, -202
    // for another type than a filter; on failure the package and the render
    // stay as they were.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    // The package's live resource; null without package.
    QZJWResource* resource();

    // Also requires an alpha above 0.
    bool visibleAtTime(const double& t) override;

    // Render thread, before each draw: swaps in a waiting render, makes or
    // re-fits its layer in the track's effect composition and applies the
    // alpha.
    void prepare();
    void unprepare() override;
    // The layer of the render in use (render thread, after prepare); null
    // when no template could ever be built.
    Orvane::Core::RenderLayer* getRenderLayer();
    // The main composition of the waiting render, else of the one in use.
    Orvane::Core::RenderComp* getCurrentRender();
    // The track's size or effect composition changed: the layer is re-fitted
    // at the next prepare. Any thread.
    void markTrackContentChanged() override;
    // Render thread. `local` on the track's local timeline; only a visible
    // filter adds times.
    using QZBaseEffectImpl::generateSourceTime;
    void generateSourceTime(double local, std::map<std::string, std::vector<double>>& times);
    // Kept for symmetry with the other stages; the filter reaches the track
    // picture through the manager's input layer.
    void setSourceTexture(Orvane::Core::GLTexture texture) { mSourceTexture = texture; }

    // {"base": {...}, "filter": {"alpha": a, "pack": {...}}}; a "pack" that
    // cannot be rebuilt is kept and written back as it was read.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

private:
    std::unique_ptr<QZTemplateRender> createRender(QZFilterPackage* package);
    // Render thread: takes a waiting render and makes or re-fits the layer.
    void swapIn();
    // The track's size; 0 x 0 without a track.
    void trackSize(int& width, int& height) const;

    // Guards the package and both renders.
    std::mutex mRenderMutex;
    // Set when a render waits for the next prepare; read outside the mutex.
    std::atomic<bool> mNeedSwap{false};
    // Set by markTrackContentChanged on any thread, honoured by swapIn.
    std::atomic<bool> mNeedRefit{false};
    // Read by the render thread without the mutex.
    std::atomic<float> mAlpha{1.0f};
    std::unique_ptr<QZTemplateRender> mCurrentRender;
    std::unique_ptr<QZTemplateRender> mPendingRender;
    Orvane::Core::GLTexture mSourceTexture;
    std::unique_ptr<QZFilterPackage> mPackage;
};

} // namespace QZEdit
