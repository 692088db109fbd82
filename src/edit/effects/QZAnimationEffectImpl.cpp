/*
 * Turns an animation template into a render and lets it take over from the previous one between
 * frames. setResource builds on the caller's thread, then stores the package, the waiting render
 * and mNeedSwap together under mRenderMutex. On the render thread prepare or generateSourceTime
 * runs swapInLocked, which puts the waiting render into use, makes its layer, or re-fits an
 * existing one when mNeedRefit is set. A render that is replaced while still waiting goes to
 * retire instead.
 */
#include "edit/effects/QZAnimationEffectImpl.h"

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Log.h"

namespace QZEdit {

using Orvane::Core::AVSource;
using Orvane::Core::GLTexture;
using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderComp;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;

void QZAnimationEffectImpl::RenderDeleter::operator()(QZTemplateRender* render) const {
    if (render == nullptr) {
        return;
    }
    RenderAVLayer* layer = render->layer();
    if (layer != nullptr && layer->parentComp() != nullptr) {
        layer->parentComp()->removeLayer(layer);
    }
    delete render;
}

QZAnimationEffectComp::QZAnimationEffectComp(QZAnimationEffectImpl* effect, RenderComp* parent,
                                             const std::string& name)
    : RenderComp(parent, name), mEffect(effect) {}

bool QZAnimationEffectComp::setCurrentCompTime(const TimeUnit& time) {
    double t = 0.0;
    // When templateTime refuses the time, the base class is not called and the composition stays
    // at the time it had.
    if (!mEffect->templateTime(time.seconds(), duration(), t)) {
        return false;
    }
    return RenderComp::setCurrentCompTime(TimeUnit(t, frameRate()));
}

QZAnimationEffectImpl::QZAnimationEffectImpl(QZRenderTrackImpl* track, RenderComp* comp)
    : QZBaseEffectImpl(track, QZJWEffectTypeAnimation), mAnimationComp(comp) {}

QZAnimationEffectImpl::QZAnimationEffectImpl(QZRenderTrackImpl* track, RenderComp* comp,
                                             const QZAnimationEffectImpl& other)
    : QZBaseEffectImpl(track, other), mAnimationComp(comp) {
    auto& source = const_cast<QZAnimationEffectImpl&>(other);
    QZJWResource copy;
    {
        // Held just while the resource is copied. The template is built after the release, so the
        // source's render thread does not wait for it.
        std::lock_guard<std::mutex> lock(source.mRenderMutex);
        if (source.mPackage != nullptr) {
            copy = source.mPackage->resource();
        }
    }
    if (copy.isValid()) {
        setResource(copy, nullptr);
    }
}

QZAnimationEffectImpl::QZAnimationEffectImpl(QZRenderTrackImpl* track, RenderComp* comp,
                                             const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeAnimation), mAnimationComp(comp) {
    QZAnimationEffectImpl::loadFromJson(value);
}

QZAnimationEffectImpl::~QZAnimationEffectImpl() {
    // The renders go first, since they were built from the package's config object and their main
    // compositions point back to this effect.
    mCurrentRender.reset();
    mPendingRender.reset();
    mPackage.reset();
}

QZBaseEffectImpl* QZAnimationEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZAnimationEffectImpl(track, nullptr, *this);
}

QZPackage* QZAnimationEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // The mutex covers only the read: the pointer holds until the next successful setResource
    // replaces the package.
    return mPackage.get();
}

QZJWResource* QZAnimationEffectImpl::resource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr ? &mPackage->resource() : nullptr;
}

bool QZAnimationEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    auto fail = [error](QZJW_ERROR_CODE code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };
    // The effect keeps what it showed rather than take a template that
    // cannot draw.
    std::unique_ptr<QZAnimationPackage> package =
        QZPackage::createTemplatePackage<QZAnimationPackage>(
            resource, QZJWResourceTypeAnimation, "animation template error", error);
    if (package == nullptr) {
        return false;
    }
    // Built without the mutex: the render thread keeps drawing meanwhile.
    RenderPtr render = createRender(package.get());
    if (render == nullptr) {
        return fail(QZJW_ERROR_INVALID_RESOURCE);
    }
    RenderPtr dropped;
    {
        // Package and waiting render change in one locked step, so the render thread cannot pair a
        // new package with an older waiting render. The render in use still belongs to the
        // previous template until the next swap.
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mPackage = std::move(package);
        // With two calls between frames, for templates A and B, the second finds A still waiting:
        // A goes to `dropped`, B waits in its place and A is never drawn.
        dropped = std::move(mPendingRender);
        mPendingRender = std::move(render);
        mNeedSwap = true;
    }
    retire(std::move(dropped));
    dropUnusablePack();
    if (error != nullptr) {
        *error = QZJW_ERROR_NONE;
    }
    return true;
}

// build returns a unique_ptr with another deleter, so its pointer is released into a RenderPtr and
// RenderDeleter ends the render's life. A failed build comes through as null, which setResource
// reports as an invalid resource.
QZAnimationEffectImpl::RenderPtr QZAnimationEffectImpl::createRender(QZAnimationPackage* package) {
    QZTemplateRender::Recipe recipe;
    recipe.errorText = "animation template error";
    recipe.makeMainComp = [this](RenderManager* manager,
                                 const std::string& name) -> std::unique_ptr<RenderComp> {
        return std::make_unique<QZAnimationEffectComp>(this, manager, name);
    };
    // The placeholder keeps its key and size; the track picture is
    // stretched into it.
    recipe.placeholder = "/videoanim/asset";
    // The layer is made when the render is swapped in, on the render thread,
    // which sets the track's size and draws the animation composition.
    return RenderPtr(
        QZTemplateRender::build(mTrack != nullptr ? mTrack->renderManager() : nullptr, package->configObject(), recipe)
            .release());
}

void QZAnimationEffectImpl::retire(RenderPtr render) {
    releaseOnRenderThread(mTrack != nullptr ? mTrack->editManager() : nullptr, std::move(render));
}

int QZAnimationEffectImpl::trackWidth() const {
    return mTrack != nullptr ? mTrack->trackWidth() : 0;
}

int QZAnimationEffectImpl::trackHeight() const {
    return mTrack != nullptr ? mTrack->trackHeight() : 0;
}

// The caller holds mRenderMutex. A waiting render wins, so right after setResource
// getCurrentRender already gives the new template's composition, while currentLayer still gives
// the layer of the old one.
QZTemplateRender* QZAnimationEffectImpl::shownRender() {
    return mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
}

void QZAnimationEffectImpl::setSourceTexture(GLTexture texture) {
    mSourceTexture = texture;
}

void QZAnimationEffectImpl::prepare() {
    // Declared before the lock, so it is destroyed after the unlock: the replaced render is
    // deleted without the mutex held.
    RenderPtr dropped;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    dropped = swapInLocked();
    // Comes after the swap, so a template taken in this frame gets the current texture at once.
    if (mCurrentRender != nullptr && mCurrentRender->textureSource() != nullptr) {
        mCurrentRender->textureSource()->setMainTexture(mSourceTexture);
    }
}

void QZAnimationEffectImpl::prepare(RenderComp* comp) {
    useComp(comp);
    prepare();
}

void QZAnimationEffectImpl::useComp(RenderComp* comp) {
    // The same composition every frame changes nothing, which keeps the re-fit for real changes.
    // The layer itself moves only in swapInLocked, so this call has to come before it.
    if (comp != nullptr && comp != mAnimationComp.load()) {
        mAnimationComp = comp;
        mNeedRefit = true;
    }
}

QZAnimationEffectImpl::RenderPtr QZAnimationEffectImpl::swapInLocked() {
    RenderPtr dropped;
    if (mNeedSwap.exchange(false)) {
        if (mPackage == nullptr) {
            dropped = std::move(mCurrentRender);
        } else if (mPendingRender != nullptr) {
            // Moved out before the waiting render moves in; a direct assignment would delete the
            // old render here, under the mutex, instead of leaving it to the caller.
            dropped = std::move(mCurrentRender);
            mCurrentRender = std::move(mPendingRender);
        }
        mPendingRender.reset();
    }
    // Cleared before the composition is read; markTrackContentChanged writes in the opposite
    // order, so whoever sees its flag also sees its composition. The flag may be spent on a render
    // without layer, because createLayer below takes the current composition and track size
    // anyway.
    const bool refit = mNeedRefit.exchange(false);
    RenderComp* comp = mAnimationComp.load();
    if (mCurrentRender == nullptr || mPackage == nullptr || comp == nullptr) {
        return dropped;
    }
    if (mCurrentRender->layer() == nullptr) {
        const QZResourceData& size = mPackage->resourceData();
        mCurrentRender->createLayer(comp, trackWidth(), trackHeight(), size.width, size.height);
    } else if (refit) {
        mCurrentRender->fitLayer(comp, trackWidth(), trackHeight());
    }
    return dropped;
}

void QZAnimationEffectImpl::unprepare() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mCurrentRender != nullptr && mCurrentRender->layer() != nullptr) {
        mCurrentRender->layer()->unprepare();
    }
}

RenderAVLayer* QZAnimationEffectImpl::getRenderLayer() {
    return currentLayer();
}

RenderAVLayer* QZAnimationEffectImpl::currentLayer() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mCurrentRender != nullptr ? mCurrentRender->layer() : nullptr;
}

RenderComp* QZAnimationEffectImpl::getCurrentRender() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    QZTemplateRender* render = shownRender();
    return render != nullptr ? render->mainComp() : nullptr;
}

AVSource* QZAnimationEffectImpl::getPlaceholderSource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    QZTemplateRender* render = shownRender();
    return render != nullptr ? render->textureSource() : nullptr;
}

void QZAnimationEffectImpl::markTrackContentChanged(RenderComp* comp) {
    // The layer moves and is re-fitted at the next prepare, on the render
    // thread.
    mAnimationComp = comp;
    mNeedRefit = true;
}

void QZAnimationEffectImpl::generateSourceTime(double local, std::map<std::string, std::vector<double>>& times) {
    // Render thread, possibly before this frame's prepare: a waiting
    // template is swapped in now so that its sources are asked for too.
    RenderPtr dropped;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    dropped = swapInLocked();
    if (mCurrentRender == nullptr || mCurrentRender->layer() == nullptr) {
        return;
    }
    const double fps = mTrack != nullptr && mTrack->parentComp() != nullptr ? mTrack->parentComp()->frameRate() : 30.0;
    RenderAVLayer* layer = mCurrentRender->layer();
    // The same start, in point and length that prepareForAnimation sets before drawing. They are
    // set here too because the sources may be asked for first, when a fresh layer has not been
    // given them.
    layer->setLayerStartTime(TimeUnit(rawStartTime(), fps));
    layer->setLayerInPoint(TimeUnit(rawStartTime(), fps));
    layer->setLayerDuration(TimeUnit(rawDuration(), fps));
    layer->generateSourceTime(TimeUnit(local, fps), times);
}

void QZAnimationEffectImpl::generateSourceTime(double local, RenderComp* comp,
                                               std::map<std::string, std::vector<double>>& times) {
    useComp(comp);
    generateSourceTime(local, times);
}

void QZAnimationEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    loadPack(value, "anim", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
}

void QZAnimationEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("anim");
    writer.StartObject();
    {
        // writePack reads the package, and setResource on another thread could otherwise replace
        // and free it in the middle of the write.
        std::lock_guard<std::mutex> lock(mRenderMutex);
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit
