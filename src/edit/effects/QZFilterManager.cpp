/*
 * Runs a track's filter stage: draw turns the texture in mInput into mOutput. For each frame it
 * lets the filters prepare, gathers the layers of those that show in the track's effect
 * composition, adds its own input layer carrying the picture, draws once and empties the
 * composition again. With nothing to show it hands the input on. The list is guarded by mMutex,
 * while the input layer is remade inside draw after mInputStale has been set from another thread.
 * The add methods build a complete filter first and insert it only if it passes a check.
 */
#include "edit/effects/QZFilterManager.h"

#include <memory>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"

namespace QZEdit {

using Orvane::Core::GLTexture;
using Orvane::Core::RenderAVLayer;
using Orvane::Core::RenderComp;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;

QZFilterManager::QZFilterManager(QZRenderTrackImpl* track) : QZEffectList(track) {}

QZFilterManager::QZFilterManager(QZRenderTrackImpl* track, QZFilterManager& other) : QZEffectList(track) {
    // Copies are appended in snapshot order, so the grading order is kept. A copy that ends up
    // without a package is not inserted, and the ones after it move up.
    for (QZFilterEffectImpl* filter : other.snapshot()) {
        addFilterByCopy(filter, -1);
    }
}

QZFilterManager::~QZFilterManager() {
    // The filters, then the input layer, then its source: each may still
    // refer to what comes after it.
    clearEffects();
    mInputLayer.reset();
    RenderManager* owner = mTrack != nullptr ? mTrack->renderManager() : nullptr;
    // The key is empty when no input layer was ever made, and then there is no source to remove.
    if (owner != nullptr && !mInputSourceKey.empty()) {
        owner->removeSource(mInputSourceKey, true);
    }
}

QZFilterEffectImpl* QZFilterManager::addFilter(const QZJWResource& resource, int index) {
    auto made = std::make_unique<QZFilterEffectImpl>(mTrack);
    // The result need not be tested here: a failed setResource leaves the new filter without a
    // package, and keepIfValid turns that into the null return.
    made->setResource(resource, nullptr);
    return insert(keepIfValid(std::move(made)), index);
}

QZFilterEffectImpl* QZFilterManager::addFilterByCopy(const QZFilterEffectImpl* effect, int index) {
    if (effect == nullptr) {
        return nullptr;
    }
    return insert(keepIfValid(std::make_unique<QZFilterEffectImpl>(mTrack, *effect)), index);
}

QZFilterEffectImpl* QZFilterManager::addFilterFromJson(const rapidjson::Value& value, int index) {
    // Uses keepIfReadable where the other two add methods use keepIfValid, so that a filter whose
    // template no longer loads survives a load and save of the project.
    return insert(keepIfReadable(std::make_unique<QZFilterEffectImpl>(mTrack, value)), index);
}

void QZFilterManager::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    auto filters = value.FindMember("filters");
    if (filters == value.MemberEnd() || !filters->value.IsArray()) {
        Orvane::Core::JWLogWarn("Track filters: \"filters\" is not an array, no filter read");
        return;
    }
    // Elements are handled one by one and appended, so a bad one costs only itself and the rest
    // keep their order.
    for (const rapidjson::Value& element : filters->value.GetArray()) {
        if (!element.IsObject()) {
            Orvane::Core::JWLogWarn("Track filters: an element that is no object is skipped");
            continue;
        }
        addFilterFromJson(element, -1);
    }
}

void QZFilterManager::generateSourceTime(const TimeUnit& t, std::map<std::string, std::vector<double>>& times) {
    const double local = mTrack->speedTimeToLocal(t.seconds());
    // The list mutex is held while each filter takes its own render mutex. Code that holds a
    // filter's mutex must therefore not ask for this one, or the two threads could block each
    // other.
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& filter : mEffects) {
        filter->generateSourceTime(local, times);
    }
}

void QZFilterManager::draw(const TimeUnit& t) {
    RenderComp* comp = mTrack->getEffectComp();
    if (comp == nullptr) {
        mOutput = mInput;
        return;
    }
    // Filter times are on the track's local timeline, so `t` is converted once and `local` is used
    // for both the visibility test and the composition's clock.
    const double local = mTrack->speedTimeToLocal(t.seconds());
    const double fps = comp->frameRate();
    int shown = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& filter : mEffects) {
            // Runs before getRenderLayer because it may swap in another render with another layer.
            // It also runs for filters that are hidden at this time, so their waiting templates
            // are taken over without delay.
            filter->prepare();
            Orvane::Core::RenderLayer* layer = filter->getRenderLayer();
            if (layer == nullptr || !filter->isValid() || !(filter->duration() > 0.0) ||
                !filter->visibleAtTime(local)) {
                continue;
            }
            // Written at each draw so that a filter moved or trimmed since the last frame is shown
            // with its present timing.
            layer->setLayerStartTime(TimeUnit(filter->rawStartTime(), fps));
            layer->setLayerInPoint(TimeUnit(filter->rawStartTime(), fps));
            layer->setLayerDuration(TimeUnit(filter->rawDuration(), fps));
            comp->addLayer(layer, false, Orvane::Core::kLayerGroupContent);
            ++shown;
        }
    }
    // The budget is only asked about when a filter shows, so a track without visible filters logs
    // no refusal.
    if (shown == 0 || !inputWithinBudget()) {
        mOutput = mInput;
        return;
    }
    // Has to come before the null test: a stale layer is given up here and its replacement is made
    // at the new size in this same draw.
    dropStaleInputLayer();
    if (mInputLayer == nullptr) {
        createInputLayer();
    }
    if (Orvane::Core::AVSource* source = mInputLayer->layerSource()) {
        // The source was created with an empty texture, so the frame's picture is set before each
        // draw.
        source->setMainTexture(mInput);
    }
    // The input layer and the composition span the source offset plus the local duration. Example:
    // an offset of 2 s and a duration of 10 s give 12 s.
    const TimeUnit length(mTrack->sourceOffset() + mTrack->localDuration(), t.fps());
    mInputLayer->setLayerDuration(length);
    comp->addLayer(mInputLayer.get(), true, Orvane::Core::kLayerGroupContent);
    comp->setCompDuration(length);
    const TimeUnit at(local, fps);
    comp->setCurrentCompTime(at);
    comp->draw(GLTexture(), at);
    // The layers belong to the filters and to this manager, so the composition lets go of them as
    // soon as it has drawn.
    comp->clearLayer();
    // The swap comes first, as mOutput is the texture that getEffectTempTexture returns after it.
    mTrack->swapEffectTempTexture();
    mOutput = mTrack->getEffectTempTexture();
}

bool QZFilterManager::inputWithinBudget() {
    // The filters draw the track's picture at the track's size; past what the
    // edit can show they are passed over, and the track shows its picture.
    const int width = mTrack->trackWidth();
    const int height = mTrack->trackHeight();
    QZEditManagerInternal* edit = mTrack->editManager();
    const int outputWidth = edit != nullptr ? edit->options().width(false) : 0;
    const int outputHeight = edit != nullptr ? edit->options().height(false) : 0;
    if (Orvane::Core::withinDeclaredPixelBudget(width, height, outputWidth, outputHeight)) {
        // A size that fits clears the memory of the last refusal. Example: 9000 x 9000 refused on
        // many frames logs once; after a fitting size in between, the same refusal logs again.
        mRefusedWidth = 0;
        mRefusedHeight = 0;
        return true;
    }
    // One line for each size refused, not one a frame.
    if (width != mRefusedWidth || height != mRefusedHeight) {
        mRefusedWidth = width;
        mRefusedHeight = height;
        const std::string who = "Track " + mTrack->trackId() + " filters";
        // Called for its log line only; the decision was made by the test above.
        Orvane::Core::declaredSizeAllowed(who.c_str(), "input", width, height, outputWidth, outputHeight);
    }
    return false;
}

void QZFilterManager::createInputLayer() {
    RenderManager* owner = mTrack->renderManager();
    mInputLayer = std::make_unique<RenderAVLayer>(mTrack->getEffectComp());
    // The counter in the name keeps a new source apart from the old one, whose removal may still
    // be queued. Without a render manager the key stays empty.
    mInputSourceKey = owner != nullptr ? owner->createTextureSource(GLTexture(), Orvane::Core::ColorFormatRGBA,
                                                                    mTrack->trackWidth(), mTrack->trackHeight(),
                                                                    "filter_manager_input_" +
                                                                        Orvane::Core::Unique::getUniqueCounter())
                                       : std::string();
    mInputLayer->setSourceID(mInputSourceKey, true);
    mInputLayer->contentLoaded();
}

void QZFilterManager::markTrackContentChanged() {
    // Any thread: the filters and the input layer follow the new size at the
    // next draw, on the render thread, which alone reads it and writes the
    // layer tree.
    QZEffectList::markTrackContentChanged();
    mInputStale = true;
}

void QZFilterManager::dropStaleInputLayer() {
    // The flag is cleared even when there is no layer, since one created later in this draw takes
    // the present size anyway.
    if (!mInputStale.exchange(false) || mInputLayer == nullptr) {
        return;
    }
    // Copied because the member is cleared here and filled again by createInputLayer, possibly
    // before the queued removal runs; the lambda must remove the old source, not the new one.
    const std::string oldKey = mInputSourceKey;
    RenderManager* owner = mTrack->renderManager();
    mInputSourceKey.clear();
    // The layer goes before its source, in the same later draw.
    QZEditManagerInternal* manager = mTrack->editManager();
    releaseOnRenderThread(manager, std::move(mInputLayer));
    runOnRenderThread(manager, [oldKey, owner]() {
        if (owner != nullptr && !oldKey.empty()) {
            owner->removeSource(oldKey, true);
        }
    });
}

} // namespace QZEdit
