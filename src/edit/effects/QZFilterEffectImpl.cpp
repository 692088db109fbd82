/*
 * Shows a filter template over a track's picture and lets the template be replaced while another
 * thread draws. setResource builds the package and its render on the calling thread and parks them
 * under mRenderMutex; swapIn, reached from prepare and generateSourceTime, puts the parked render
 * to use and gives it a layer. The atomics mNeedSwap and mNeedRefit carry those requests to the
 * render thread, and prepare copies the atomic alpha to the layer. Copying and JSON loading go
 * through the same setResource, so they follow the same path.
 */
#include "edit/effects/QZFilterEffectImpl.h"

#include <cmath>

#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/Log.h"

namespace QZEdit {

using Orvane::Core::RenderComp;
using Orvane::Core::RenderLayer;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;

namespace {

// A filter template's main composition: its time follows the filter's
// layer by the filter's extend type and speed.
class QZFilterEffectComp : public RenderComp {
public:
    QZFilterEffectComp(QZFilterEffectImpl* effect, RenderComp* parent, const std::string& name)
        : RenderComp(parent, name), mEffect(effect) {}

    // `time`: the filter layer's own time, counted from the filter's start.
    bool setCurrentCompTime(const TimeUnit& time) override {
        double at = 0.0;
        // templateTime turns the filter's time and this composition's length into the template
        // time `at`. When it returns false the base class is not called, so the composition keeps
        // the time it had.
        if (!mEffect->templateTime(time.seconds(), duration(), at)) {
            return false;
        }
        return RenderComp::setCurrentCompTime(TimeUnit(at, frameRate()));
    }

private:
    // Not owned. The filter holds the renders built with this pointer, and its destructor drops
    // them while it is still intact.
    QZFilterEffectImpl* mEffect;
};

} // namespace

QZFilterEffectImpl::QZFilterEffectImpl(QZRenderTrackImpl* track) : QZBaseEffectImpl(track, QZJWEffectTypeFilter) {}

QZFilterEffectImpl::QZFilterEffectImpl(QZRenderTrackImpl* track, const QZFilterEffectImpl& other)
    : QZBaseEffectImpl(track, other) {
    // The cast is needed because resource() is not const: it locks the source's mutex. Timing
    // comes from the base copy, alpha and template are taken over here, and the template is built
    // anew through setResource, so the two filters share no render.
    auto& source = const_cast<QZFilterEffectImpl&>(other);
    setAlpha(source.getAlpha());
    QZJWResource* resource = source.resource();
    setResource(resource != nullptr ? QZJWResource(*resource) : QZJWResource(), nullptr);
}

QZFilterEffectImpl::QZFilterEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeFilter) {
    // Named with its class because virtual dispatch in a constructor would not reach a derived
    // override anyway.
    QZFilterEffectImpl::loadFromJson(value);
}

QZFilterEffectImpl::~QZFilterEffectImpl() {
    // Members are destroyed in reverse order of declaration, which would drop mPackage before the
    // renders. The explicit resets make the renders go first, since they were built from the
    // package's configuration.
    mCurrentRender.reset();
    mPendingRender.reset();
    mPackage.reset();
}

QZBaseEffectImpl* QZFilterEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZFilterEffectImpl(track, *this);
}

QZPackage* QZFilterEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage.get();
}

QZJWResource* QZFilterEffectImpl::resource() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mPackage != nullptr ? &mPackage->resource() : nullptr;
}

void QZFilterEffectImpl::setAlpha(float alpha) {
    // Must come before the clamp: NaN compares false with both 0 and 1, so it would pass through
    // the clamp and be stored. Infinity is refused too, not held to 1.
    if (!std::isfinite(alpha)) {
        Orvane::Core::JWLogWarn("Filter %s: alpha that is not a finite number refused", uuid().c_str());
        return;
    }
    mAlpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
}

// Everything that can fail happens on local objects before the mutex is taken, so a failure
// returns with the members untouched and the render thread is not held up by the build.
bool QZFilterEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    QZJW_ERROR_CODE code = QZJW_ERROR_NONE;
    std::unique_ptr<QZFilterPackage> package;
    std::unique_ptr<QZTemplateRender> render;
    if (!resource.isValid()) {
        code = QZJW_ERROR_INVALID_RESOURCE;
    } else if (resource.resourceType() != QZJWResourceTypeFilter) {
        code = QZJW_ERROR_WRONG_RESOURCE_TYPE;
    } else {
        std::unique_ptr<QZPackage> made(QZPackage::createPackageFromResource(resource, nullptr));
        package.reset(dynamic_cast<QZFilterPackage*>(made.get()));
        // The cast only looks at the object; `made` still owns it. Ownership moves to `package`
        // when the cast succeeds, otherwise `made` deletes the package of the other kind.
        if (package != nullptr) {
            made.release();
            render = createRender(package.get());
        }
        // Without a render the filter would show nothing: the previous
        // template stays.
        if (render == nullptr) {
            code = QZJW_ERROR_INVALID_RESOURCE;
        }
    }
    if (error != nullptr) {
        *error = code;
    }
    if (code != QZJW_ERROR_NONE) {
        return false;
    }
    // Declared outside the locked block so that the old render is destroyed after the unlock.
    // Example: A is set, then B before any prepare; A's render moves here and is freed, the drawn
    // render stays, and the next swapIn takes B.
    std::unique_ptr<QZTemplateRender> replaced;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mPackage = std::move(package);
        // A render that was never drawn can go on this thread, outside the
        // mutex.
        replaced = std::move(mPendingRender);
        mPendingRender = std::move(render);
        // Set while the mutex is held and after the render is in place, so a thread that sees the
        // flag and then locks finds the package and render that belong together.
        mNeedSwap = true;
    }
    dropUnusablePack();
    return true;
}

std::unique_ptr<QZTemplateRender> QZFilterEffectImpl::createRender(QZFilterPackage* package) {
    RenderManager* manager = mTrack != nullptr ? mTrack->renderManager() : nullptr;
    QZTemplateRender::Recipe recipe;
    recipe.errorText = "filter template error";
    // The main composition is made with a pointer to this filter so that it can ask templateTime
    // for its clock.
    recipe.makeMainComp = [this](RenderManager* owner,
                                 const std::string& name) -> std::unique_ptr<RenderComp> {
        return std::make_unique<QZFilterEffectComp>(this, owner, name);
    };
    // The layer is made when the render is swapped in, on the render thread
    // that owns the track's effect composition and sets the track's size.
    return QZTemplateRender::build(manager, package->configObject(), recipe);
}

void QZFilterEffectImpl::trackSize(int& width, int& height) const {
    width = mTrack != nullptr ? mTrack->trackWidth() : 0;
    height = mTrack != nullptr ? mTrack->trackHeight() : 0;
}

// At alpha 0 the filter counts as hidden, so its layer is not added to the pass and its sources
// are not asked for.
bool QZFilterEffectImpl::visibleAtTime(const double& t) {
    return QZBaseEffectImpl::visibleAtTime(t) && mAlpha.load() > 0.0f;
}

void QZFilterEffectImpl::prepare() {
    // The swap comes first so that a layer made just now also gets the alpha. The alpha is written
    // at each call, not just after a swap, which is how a plain setAlpha reaches the layer.
    swapIn();
    if (mCurrentRender != nullptr && mCurrentRender->layer() != nullptr) {
        mCurrentRender->layer()->setAlphaAtTime(mAlpha.load(), 0);
    }
}

void QZFilterEffectImpl::swapIn() {
    // Most frames have nothing waiting, and this test spares them the mutex.
    if (!mNeedSwap.load() && !mNeedRefit.load()) {
        return;
    }
    // Declared before the lock, hence destroyed after it: the old render is torn down on this
    // thread with the mutex already free.
    std::unique_ptr<QZTemplateRender> replaced;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mNeedSwap.exchange(false)) {
        if (mPackage == nullptr) {
            replaced = std::move(mCurrentRender);
        } else if (mPendingRender != nullptr) {
            replaced = std::move(mCurrentRender);
            mCurrentRender = std::move(mPendingRender);
        }
        // Already null after the move above; this matters when there is no package and a waiting
        // render has to be dropped.
        mPendingRender.reset();
    }
    const bool refit = mNeedRefit.exchange(false);
    RenderComp* parent = mTrack != nullptr ? mTrack->getEffectComp() : nullptr;
    if (mCurrentRender == nullptr || mPackage == nullptr || parent == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    trackSize(width, height);
    // A new layer is created at the track's present size, so a refit request is only acted on for
    // a layer that already exists.
    if (mCurrentRender->layer() == nullptr) {
        mCurrentRender->createLayer(parent, width, height, mPackage->resourceData().width,
                                    mPackage->resourceData().height);
    } else if (refit) {
        mCurrentRender->fitLayer(parent, width, height);
    }
}

void QZFilterEffectImpl::unprepare() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // A waiting render needs no call here, as its layer is not made until swapIn puts it to use.
    if (mCurrentRender != nullptr && mCurrentRender->layer() != nullptr) {
        mCurrentRender->layer()->unprepare();
    }
}

RenderLayer* QZFilterEffectImpl::getRenderLayer() {
    // Only the render thread replaces the render in use, so it may read it
    // without the mutex; a waiting render is never drawn before its swap.
    return mCurrentRender != nullptr ? mCurrentRender->layer() : nullptr;
}

RenderComp* QZFilterEffectImpl::getCurrentRender() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // The waiting render is preferred, so a caller that has just set a resource reaches the new
    // template before the next swap.
    QZTemplateRender* render = mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
    return render != nullptr ? render->mainComp() : nullptr;
}

void QZFilterEffectImpl::markTrackContentChanged() {
    // Any thread: the layer is re-fitted at the next prepare, where the
    // track's size is read and the layer tree written.
    mNeedRefit = true;
}

void QZFilterEffectImpl::generateSourceTime(double local, std::map<std::string, std::vector<double>>& times) {
    if (mTrack == nullptr || mTrack->parentComp() == nullptr) {
        return;
    }
    // Render thread, possibly before this frame's prepare: a waiting
    // template is swapped in now so that its sources are asked for too.
    swapIn();
    const double fps = mTrack->parentComp()->frameRate();
    // Taken after swapIn has returned, because swapIn locks the same non-recursive mutex. For the
    // same reason visibleAtTime, called below, must not lock it.
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (mPackage == nullptr || !(duration() > 0.0) || !visibleAtTime(local)) {
        return;
    }
    if (mCurrentRender == nullptr || mCurrentRender->layer() == nullptr) {
        return;
    }
    Orvane::Core::RenderAVLayer* layer = mCurrentRender->layer();
    // QZFilterManager::draw writes the same three values, but this call may come before the draw,
    // so the layer needs its timing here for `local` to fall in the right place.
    layer->setLayerStartTime(TimeUnit(rawStartTime(), fps));
    layer->setLayerInPoint(TimeUnit(rawStartTime(), fps));
    layer->setLayerDuration(TimeUnit(rawDuration(), fps));
    layer->generateSourceTime(TimeUnit(local, fps), times);
}

void QZFilterEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    loadPack(value, "filter", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
    if (!value.IsObject()) {
        return;
    }
    auto filter = value.FindMember("filter");
    if (filter == value.MemberEnd() || !filter->value.IsObject()) {
        return;
    }
    auto alpha = filter->value.FindMember("alpha");
    if (alpha != filter->value.MemberEnd() && alpha->value.IsNumber()) {
        // A strength written as a percentage (50) would be held to 1.
        const double strength = alpha->value.GetDouble();
        // This test only logs; the holding is done by setAlpha. Example: -0.5 is reported as held
        // to 0 and mAlpha becomes 0. Without an "alpha" member mAlpha keeps its value, 1 in a new
        // filter.
        if (std::isfinite(strength) && (strength < 0.0 || strength > 1.0)) {
            Orvane::Core::JWLogWarn("Filter %s: \"alpha\" %g held to %g, the strength is 0 to 1", uuid().c_str(),
                                    strength, strength < 0.0 ? 0.0 : 1.0);
        }
        setAlpha(static_cast<float>(strength));
    } else if (alpha != filter->value.MemberEnd()) {
        warnSkippedMember("Filter " + uuid(), "alpha", alpha->value, "a number from 0 to 1");
    }
}

void QZFilterEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("filter");
    writer.StartObject();
    writer.Key("alpha");
    // The float is widened, so 0.1 is written as about 0.10000000149, which narrows to the same
    // float when read back.
    writer.Double(static_cast<double>(mAlpha.load()));
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit
