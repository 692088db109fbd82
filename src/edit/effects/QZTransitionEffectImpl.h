// The transition from a media track into the next track of its group: a
// transition template (a template folder of module type 1) that plays over
// the last part of the outgoing track, ending at its out point, with the
// outgoing clip's picture in the asset named by "/transition/first" and the
// incoming clip's in the one named by "/transition/second". Progress through
// the transition maps linearly onto the whole template. Without a package it
// is not valid and the composite draws the two tracks plainly.
//
// setResource builds the template's compositions and sources on the
// caller's thread; the render replaces the drawn one at the next prepare, on
// the render thread. The layer that shows the template is made at the first
// draw, inside the composition the composite hands over, and is in that
// composition's layer list only while draw runs.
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
class RenderComp;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZTransitionEffectImpl : public QZBaseEffectImpl {
public:
    // Follow and extend type 2: with its start of 0 it ends at the track's
    // end, one template run over its length.
    explicit QZTransitionEffectImpl(QZRenderTrackImpl* track);
    // The other's timing under a new uuid, with a render of its own.
    QZTransitionEffectImpl(QZRenderTrackImpl* track, const QZTransitionEffectImpl& other);
    // The base's defaults, then the object.
    QZTransitionEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value);
    ~QZTransitionEffectImpl() override;

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    QZPackage* package() override;
    // -201 for an invalid resource or a template that cannot be built, -202
    // for one of another type; on failure the package and render stay as
    // they were.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    // A copy of the package's resource; an empty one without package.
    QZJWResource resource() const;
    // Drops the package; the length becomes 0 and the template leaves the
    // render manager at the next prepare.
    void removeResource();

    // Render thread, before each draw: swaps in a waiting render and feeds
    // the placeholders with the two pictures.
    void prepare();
    void unprepare() override;
    // The main composition of the waiting render, else of the one in use.
    Orvane::Core::RenderComp* getCurrentRender();

    // The outgoing and incoming pictures of the next draw (render thread).
    void setFirstTexture(Orvane::Core::GLTexture texture) { mFirst = texture; }
    void setSecondTexture(Orvane::Core::GLTexture texture) { mSecond = texture; }
    // Draws the template at the composite's time `time` into `comp`, whose
    // read texture then holds the result. Nothing is drawn without a render
    // or while the transition has no length.
    virtual void draw(const Orvane::Core::TimeUnit& time, Orvane::Core::RenderComp* comp);
    // `t` in the composite's time, at the progress draw uses.
    void generateSourceTime(const Orvane::Core::TimeUnit& t,
                            std::map<std::string, std::vector<double>>& times) override;

    // {"base": {...}, "tran": {"pack": {...}}}; a "pack" that cannot be
    // rebuilt is kept and written back as it was read.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

protected:
    // Render thread only.
    Orvane::Core::GLTexture mFirst;
    Orvane::Core::GLTexture mSecond;

private:
    // Null when the template cannot be built.
    std::unique_ptr<QZTemplateRender> createRender(QZTransitionPackage* package);
    // Deletes a render at the next draw, on the render thread: the render
    // manager's registries may not lose a source while a draw reads them.
    void retire(std::unique_ptr<QZTemplateRender> render);
    // The waiting render, else the one in use; the caller holds the mutex.
    QZTemplateRender* shownRender() const;
    // The outgoing track's out point in the composite's time.
    double outPoint() const;

    // Guards the package and both renders.
    mutable std::mutex mRenderMutex;
    // Set when a render waits for the next prepare; read outside the mutex.
    std::atomic<bool> mNeedSwap{false};
    std::unique_ptr<QZTemplateRender> mCurrentRender;
    std::unique_ptr<QZTemplateRender> mPendingRender;
    std::unique_ptr<QZTransitionPackage> mPackage;
    // The composition size the layer was last fitted to (render thread).
    int mLayerWidth = 0;
    int mLayerHeight = 0;
};

} // namespace QZEdit
