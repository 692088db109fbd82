/*
 * Plays a template fed with two textures over the last stretch of a track, into a composition
 * handed in by the caller. setResource builds a render on the caller's thread and leaves it
 * pending; prepare, the first step of draw, swaps it in, so the render being drawn is replaced on
 * the render thread only. mRenderMutex guards the package and both renders. Progress runs from 0
 * to 1 up to the track's out point, and generateSourceTime works it out as draw does.
 */
#include "edit/effects/QZTransitionEffectImpl.h"

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Log.h"

namespace QZEdit {

using Orvane::Core::GLTexture;
using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderComp;
using Orvane::Core::TimeUnit;

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track)
    : QZBaseEffectImpl(track, QZJWEffectTypeTransition) {
    // Tied to the track's end to match draw, which counts progress back from the out point.
    setEffectFollowType(QZJWEffectTimeFollowTypeEnd);
    setEffectExtendType(QZJWEffectTimeExtendTypeStretch);
}

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track, const QZTransitionEffectImpl& other)
    : QZBaseEffectImpl(track, other) {
    // Loads the template again for the new track's render manager instead of sharing the source's
    // render.
    setResource(other.resource(), nullptr);
}

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeTransition) {
    QZTransitionEffectImpl::loadFromJson(value);
}

QZTransitionEffectImpl::~QZTransitionEffectImpl() {
    mCurrentRender.reset();
    mPendingRender.reset();
    mPackage.reset();
}

QZBaseEffectImpl* QZTransitionEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZTransitionEffectImpl(track, *this);
}

QZPackage* QZTransitionEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage.get();
}

QZJWResource QZTransitionEffectImpl::resource() const {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // A copy made under the lock, so the caller's resource stays good when the package is
    // replaced.
    return mPackage != nullptr ? QZJWResource(mPackage->resource()) : QZJWResource();
}

bool QZTransitionEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    auto fail = [error](QZJW_ERROR_CODE code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };
    // The effect keeps what it showed rather than take a template that
    // cannot draw.
    std::unique_ptr<QZTransitionPackage> package =
        QZPackage::createTemplatePackage<QZTransitionPackage>(
            resource, QZJWResourceTypeTransition, "transition template error", error);
    // `error` went to createTemplatePackage, so nothing is reported here; fail is for the render
    // alone.
    if (package == nullptr) {
        return false;
    }
    // Built without the mutex: the render thread keeps drawing meanwhile.
    std::unique_ptr<QZTemplateRender> render = createRender(package.get());
    if (render == nullptr) {
        return fail(QZJW_ERROR_INVALID_RESOURCE);
    }
    std::unique_ptr<QZTemplateRender> dropped;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mPackage = std::move(package);
        // When a resource is set twice between two draws, the first pending render was never
        // drawn. It is moved out here and retired after the block, so its release does not run
        // under the mutex.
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

std::unique_ptr<QZTemplateRender> QZTransitionEffectImpl::createRender(QZTransitionPackage* package) {
    QZTemplateRender::Recipe recipe;
    recipe.errorText = "transition template error";
    // The two placeholders stand for the textures that prepare puts into textureSource() and
    // secondTextureSource().
    recipe.placeholder = "/transition/first";
    recipe.secondPlaceholder = "/transition/second";
    // No layer yet: it is made inside the composite's composition at the
    // first draw, on the render thread.
    return QZTemplateRender::build(mTrack != nullptr ? mTrack->renderManager() : nullptr, package->configObject(),
                                   recipe);
}

// Passes a render dropped on another thread to the render thread for release. Callers hand over
// whatever was pending, which may be null.
void QZTransitionEffectImpl::retire(std::unique_ptr<QZTemplateRender> render) {
    releaseOnRenderThread(mTrack != nullptr ? mTrack->editManager() : nullptr, std::move(render));
}

void QZTransitionEffectImpl::removeResource() {
    std::unique_ptr<QZTemplateRender> dropped;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mPackage.reset();
        dropped = std::move(mPendingRender);
        // mCurrentRender is left alone because the render thread may be drawing it. The flag
        // together with a null package tells the next prepare to drop it.
        mNeedSwap = true;
    }
    retire(std::move(dropped));
    dropUnusablePack();
    // With a length of 0, draw and generateSourceTime return before they divide by it.
    setDuration(0.0);
}

// Call with mRenderMutex held. The pending render comes first, so a caller asking right after
// setResource sees the new template before it has been drawn.
QZTemplateRender* QZTransitionEffectImpl::shownRender() const {
    return mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
}

void QZTransitionEffectImpl::prepare() {
    // Declared before the lock and therefore destroyed after it: the old render is released on
    // this thread, but without the mutex held.
    std::unique_ptr<QZTemplateRender> dropped;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mNeedSwap) {
        // setResource and removeResource raise the same flag, and the package tells which came
        // last. Of several calls between two draws only the last one counts.
        if (mPackage == nullptr) {
            dropped = std::move(mCurrentRender);
        } else if (mPendingRender != nullptr) {
            dropped = std::move(mCurrentRender);
            mCurrentRender = std::move(mPendingRender);
        }
        mPendingRender.reset();
        mNeedSwap = false;
    }
    if (mCurrentRender == nullptr) {
        return;
    }
    // Set at each draw, so that a render swapped in a moment ago gets the textures too. A template
    // may lack either source, hence the null tests.
    if (Orvane::Core::AVSource* first = mCurrentRender->textureSource()) {
        first->setMainTexture(mFirst);
    }
    if (Orvane::Core::AVSource* second = mCurrentRender->secondTextureSource()) {
        second->setMainTexture(mSecond);
    }
}

void QZTransitionEffectImpl::unprepare() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // Only the current render can have a layer, since a pending one gets its layer at its first
    // draw.
    if (mCurrentRender != nullptr && mCurrentRender->layer() != nullptr) {
        mCurrentRender->layer()->unprepare();
    }
}

RenderComp* QZTransitionEffectImpl::getCurrentRender() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    QZTemplateRender* render = shownRender();
    return render != nullptr ? render->mainComp() : nullptr;
}

double QZTransitionEffectImpl::outPoint() const {
    return mTrack != nullptr ? mTrack->trackDisplayTime() + mTrack->trackDuration() : 0.0;
}

void QZTransitionEffectImpl::draw(const TimeUnit& time, RenderComp* comp) {
    // Must come before mCurrentRender is read: it may destroy that render and put another in its
    // place.
    prepare();
    // Only the render thread replaces the render in use, so it reads it
    // without the mutex.
    QZTemplateRender* render = mCurrentRender.get();
    const double length = duration();
    // Progress divides by the length.
    if (render == nullptr || comp == nullptr || !(length > 0.0)) {
        return;
    }
    const double fps = comp->frameRate();
    const int width = comp->width(false);
    const int height = comp->height(false);
    RenderAVLayer* layer = render->layer();
    if (layer == nullptr) {
        // The template's own size is fitted to the composition's.
        layer = render->createLayer(comp, width, height, 0, 0);
    } else if (layer->parentComp() != comp || width != mLayerWidth || height != mLayerHeight) {
        // The composite resized or replaced its composition.
        render->fitLayer(comp, width, height);
    }
    // Kept for the comparison at the next draw, so that the layer is refitted only when the size
    // or the composition changes.
    mLayerWidth = width;
    mLayerHeight = height;
    const double d = render->mainComp()->duration();
    // With an out point of 10 and a length of 2, time 9 gives p = 1 - 1 / 2 = 0.5.
    const double p = 1.0 - (outPoint() - time.seconds()) / length;
    // The layer's local time at `time` is d x p: the template runs from its
    // start at the transition's start to its end at the out point. Outside
    // 0 <= p < 1 the layer is not visible.
    const TimeUnit start(time.seconds() - d * p, fps);
    layer->setLayerDuration(TimeUnit(d, fps));
    // Moving the start at each draw is what fits the template to the transition's length. With d =
    // 4, a length of 2 and an out point of 10, times 8, 9 and 10 give starts 8, 7 and 6, so local
    // times 0, 2 and 4.
    layer->setLayerStartTime(start);
    layer->setLayerInPoint(start);
    comp->addLayer(layer, false, Orvane::Core::kLayerGroupContent);
    // The qualified name runs the base class's draw even where the composition's own class
    // overrides it.
    comp->RenderComp::draw(GLTexture(), time);
    // The composition is borrowed for one draw. Left inside, the layer could outlive its render
    // there, as the next prepare may swap that render out.
    comp->clearLayer();
}

void QZTransitionEffectImpl::generateSourceTime(const TimeUnit& t, std::map<std::string, std::vector<double>>& times) {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // Asks the pending render if there is one, so that the times belong to the template the next
    // draw will show.
    QZTemplateRender* render = shownRender();
    const double length = duration();
    if (render == nullptr || !(length > 0.0)) {
        return;
    }
    RenderComp* comp = render->mainComp();
    // The same progress as in draw, written differently: (2 - (10 - 9)) / 2 = 0.5, which in a
    // template of 4 s asks for the sources at 2 s.
    const double p = (length - (outPoint() - t.seconds())) / length;
    comp->generateSourceTime(TimeUnit(p * comp->duration(), comp->frameRate()), times);
}

void QZTransitionEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    // Through setResource a loaded template is also built as pending and waits for the first draw
    // to be swapped in.
    loadPack(value, "tran", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
}

void QZTransitionEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("tran");
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit
