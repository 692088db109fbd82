/*
 * Plays a template around a live camera picture: it swaps templates, points their camera layers at
 * the provider's source, fits those layers and applies chroma key and beauty effects. setProvider
 * has to come first, since setTemplate refuses a config without a camera source. setTemplate only
 * records the request; checkTemplateChange carries it out later. What a template brought along is
 * filed under its main composition's name so that removeTemplate can find it. Helpers such as
 * refit and applyParams take no lock and run inside a caller that holds the draw lock and mMutex.
 */
#include "replace/CameraTemplateManager.h"

#include <algorithm>
#include <memory>

#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderAdjustmentLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "effects/FaceTouch.h"
#include "foundation/Log.h"
#include "media/BaseVideoSourceProvider.h"
#include "replace/CameraMainComp.h"
#include "replace/LayerColorKeySetting.h"
#include "replace/OverlayLock.h"
#include "replace/OverlayTemplateLoader.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

namespace {

// Long enough for any session in front of a camera.
constexpr long long kCameraLayerFrames = 999999999LL;
// The fill used by setCameraLayerFitType when the current config has no camera settings.
constexpr int kNoSettingsFill = kFillContain;

// Template types are bit flags, so a template of several types passes as long as the camera bit is
// set.
bool isCameraTemplate(Config* config) {
    return config != nullptr && config->isValid() && (config->templateType() & kTemplateTypeCamera) != 0;
}

// Keeps the value within 1 to 1000: 0 becomes 1 and 5000 becomes 1000.
float clampChromaValue(float value) {
    return std::min(1000.0f, std::max(1.0f, value));
}

// x mod m with the sign of m's positive residue; x itself when m is 0.
long long positiveMod(long long x, long long m) {
    // The remainder in C++ takes the sign of x: -3 % 10 is -3, and adding 10 before the second
    // remainder gives 7.
    return m == 0 ? x : ((x % m) + m) % m;
}

// Deletes a layer the manager made, out of `list` first when it is there;
// the pointer is null afterwards.
template <typename Layer>
void deleteListedLayer(LayerManager* list, Layer*& layer) {
    if (layer == nullptr) {
        return;
    }
    if (list != nullptr) {
        // The pointer is taken by reference and cleared at the end, so a second call for the same
        // member does nothing.
        list->discardLayer(layer);
    } else {
        // Without a list the layer is deleted directly, when the temporary owner goes out of
        // scope.
        std::unique_ptr<Layer> owned(layer);
    }
    layer = nullptr;
}

} // namespace

// The context must outlive the manager, whose destructor still locks and discards layers through
// it.
CameraTemplateManager::CameraTemplateManager(RenderContext* context) : mContext(context) {}

CameraTemplateManager::~CameraTemplateManager() {
    // Semaphore first, then the locks: the same order as in checkTemplateChange, so the two cannot
    // block each other.
    mSemaphore.wait();
    {
        OverlayLock lock(mContext->drawLock(), mMutex);
        // Without this flag removeTemplate would return early when no change is pending, and the
        // template would stay in the context.
        mRemoveRequested = true;
        removeTemplate();
        deleteListedLayer(mContext, mCameraLayer);
        deleteListedLayer(mContext, mBeautyLayer);
        // The effect belongs to the beauty layer deleted just above, so the pointer is only
        // cleared.
        mBeautyFilter = nullptr;
        mPendingConfig.reset();
    }
    mSemaphore.signal();
}

CameraTemplateManager* CameraTemplateManager::of(RenderContext* context) {
    // A null context, or an overlay manager of another type, gives null.
    return context != nullptr
               ? dynamic_cast<CameraTemplateManager*>(context->overlayManager(OverlayKind::CameraTemplate))
               : nullptr;
}

void CameraTemplateManager::setProvider(BaseVideoSourceProvider* provider, bool makeCameraLayer) {
    if (provider == nullptr || !mContext->isValid()) {
        return;
    }
    OverlayLock lock(mContext->drawLock(), mMutex);
    // A second provider replaces the first one's layer as well as its source.
    deleteListedLayer(mContext, mCameraLayer);
    mCameraLayerUnfitted = false;
    mProvider = provider;
    // Without a source there is nothing to show: the new provider is kept, but no camera layer is
    // made.
    if (!renewCameraSource()) {
        return;
    }
    // The template's layers already point at the new source, whose picture may have another size.
    for (auto& entry : mCameraLayers) {
        for (RenderAVLayer* layer : entry.second) {
            refit(layer);
        }
    }
    if (!makeCameraLayer) {
        return;
    }
    mCameraLayer = new RenderAVLayer(mContext);
    mCameraLayer->setSourceID(mCameraSourceKey, true);
    const double fps = mContext->frameRate();
    mCameraLayer->setLayerInPoint(TimeUnit(0LL, fps));
    mCameraLayer->setLayerDuration(TimeUnit(kCameraLayerFrames, fps));
    // The fit fails while the provider does not know its size. The flag makes refitPending try
    // again on later checks.
    mCameraLayerUnfitted = !fitCameraLayer();
    mContext->addLayer(mCameraLayer, true, kLayerGroupCameraTemplate);
    mCameraLayer->contentLoaded();
    // A template that is already in place shows the camera in its own layers, so the plain camera
    // layer is switched off and kept below it, as addTemplate does.
    if (mTemplateLayer != nullptr) {
        mCameraLayer->setEnabled(false);
        mContext->insetLayerAbove(mTemplateLayer, mCameraLayer);
    }
}

// Makes the camera source anew from mProvider and points every camera layer at its key. Fitting
// the layers is left to the caller.
bool CameraTemplateManager::renewCameraSource() {
    // A source under the key keeps its provider and size: it goes first.
    if (!mCameraSourceKey.empty()) {
        mContext->removeSource(mCameraSourceKey, true);
    }
    mCameraSourceKey = mContext->createCustomVideoProviderSource(mProvider, "camera_source", 0.0);
    // The old source is gone by now, so after a failure the key stays empty and setTemplate
    // refuses new templates.
    if (mCameraSourceKey.empty()) {
        return false;
    }
    if (mCameraLayer != nullptr) {
        mCameraLayer->setSourceID(mCameraSourceKey, true);
    }
    for (auto& entry : mCameraLayers) {
        for (RenderAVLayer* layer : entry.second) {
            layer->setSourceID(mCameraSourceKey, true);
        }
    }
    return true;
}

// Needs both the provider and the camera layer. Returns false, changing nothing, while the
// provider's size is unknown.
bool CameraTemplateManager::fitCameraLayer() {
    const VideoSourceMetadata& metadata = mProvider->getMetadata();
    const float w = static_cast<float>(metadata.mWidth);
    const float h = static_cast<float>(metadata.mHeight);
    if (w <= 0.0f || h <= 0.0f) {
        return false;
    }
    const float W = static_cast<float>(mContext->width(false));
    const float H = static_cast<float>(mContext->height(false));
    // The larger ratio fills the output and lets the rest overhang. A 640 x 480 camera in 1080 x
    // 1920 has ratios 1.6875 and 4, so it is scaled by 4 to 2560 x 1920 and loses its sides.
    const float m = std::max(W / w, H / h);
    // Centre on centre: the anchor is in camera pixels, the position in output pixels.
    mCameraLayer->setTransformAtTime(Vec3(w * 0.5f, h * 0.5f, 0.0f), Vec3(W * 0.5f, H * 0.5f, 0.0f),
                                     Vec3(0.0f, 0.0f, 0.0f), Vec3(m, m, 1.0f), 0);
    return true;
}

// Records what the next checkTemplateChange is to do. A null or unsuitable config is the way to
// remove the current template; it returns false, as a refusal does.
bool CameraTemplateManager::setTemplate(Config* config, TemplateAddedCallback callback) {
    // The swap reads the callback: it is stored under the same semaphore.
    mSemaphore.wait();
    mTemplateAddedCallback = std::move(callback);
    bool accepted = false;
    // Without a camera source, the pending config and the template in place stay as they are.
    if (mCameraSourceKey.empty()) {
        JWLogError("no camera provider");
    } else if (!isCameraTemplate(config)) {
        mPendingConfig.reset();
        mRemoveRequested = true;
    } else {
        // The manager works on its own Config object, whose content it empties while loading. A
        // config still waiting is replaced.
        mPendingConfig = std::make_unique<Config>(*config);
        accepted = true;
    }
    mSemaphore.signal();
    return accepted;
}

// The order matters: the old template leaves before the new one enters, layers are refitted once
// they exist, keys are made for the new camera layers, and applyParams then fills those keys with
// the stored values.
void CameraTemplateManager::checkTemplateChange() {
    mSemaphore.wait();
    {
        OverlayLock lock(mContext->drawLock(), mMutex);
        removeTemplate();
        addTemplate();
        refitPending();
        if (mChromaKeyEnabled) {
            applyChromaKey();
        }
        applyParams();
    }
    mSemaphore.signal();
}

void CameraTemplateManager::removeTemplate() {
    // A waiting config is reason enough to remove the current template, since addTemplate does
    // nothing while one is in place.
    if (!mRemoveRequested && mPendingConfig == nullptr) {
        return;
    }
    mRemoveRequested = false;
    if (mTemplateLayer == nullptr) {
        return;
    }
    deleteListedLayer(mContext, mTemplateLayer);
    // The keys' effects live in the template's layers: they go first.
    mColorKeySettings.clear();
    // These hold plain pointers into the compositions removed below, so they are emptied
    // beforehand and nothing can reach a deleted layer through them.
    mBlurCopies.clear();
    mUnfitted.clear();
    // A copy of the name, used as the key of all three maps after the layers are gone.
    const std::string name = mCurrentConfig != nullptr ? mCurrentConfig->mainCompName() : std::string();
    // The compositions go before the sources their layers draw from.
    mContext->removeComps(mTemplateComps[name], true);
    for (const std::string& key : mTemplateSources[name]) {
        mContext->removeSource(key, true);
    }
    mTemplateComps.erase(name);
    mTemplateSources.erase(name);
    mCameraLayers.erase(name);
    if (mCameraLayer != nullptr) {
        // With the template gone, the plain camera picture shows again.
        mCameraLayer->setEnabled(true);
    }
    mCurrentConfig.reset();
}

void CameraTemplateManager::addTemplate() {
    // Runs only when removeTemplate has cleared the way and a config is waiting.
    if (mTemplateLayer != nullptr || mPendingConfig == nullptr) {
        return;
    }
    // Moving the config empties the pending slot, so the next check does not take the template out
    // again.
    mCurrentConfig = std::move(mPendingConfig);
    const std::string name = mCurrentConfig->mainCompName();
    auto* layer = new RenderAVLayer(mContext);
    // Makes the main composition's source under this name, which the layer is pointed at on the
    // next line.
    loadCameraTemplate(mCurrentConfig.get());
    layer->setSourceID(name, true);
    const double fps = mContext->frameRate();
    const TimeUnit now = mContext->currentLocalTime();
    // In point and start time are both the present moment, so the template begins at its own start
    // and not partway through.
    layer->setLayerInPoint(now);
    layer->setLayerStartTime(now);
    layer->setLayerDuration(TimeUnit(static_cast<long long>(mContext->durationFrame()), fps));
    if (mCameraLayer != nullptr) {
        mContext->insetLayerAbove(layer, mCameraLayer);
        mCameraLayer->setEnabled(false);
    } else {
        mContext->addLayer(layer, true, kLayerGroupCameraTemplate);
    }
    layer->contentLoaded();
    mTemplateLayer = layer;
    if (mTemplateAddedCallback) {
        // The callback is moved out and cleared first, so it runs once per setTemplate. It runs
        // while checkTemplateChange holds the semaphore and the locks, so it must not call
        // setTemplate, which waits for the same semaphore.
        TemplateAddedCallback callback = std::move(mTemplateAddedCallback);
        mTemplateAddedCallback = nullptr;
        callback();
    }
}

// Loads the compositions and assets of the config, files them under the main composition's name,
// and replaces the template's camera placeholder with the live source in every layer that uses it.
void CameraTemplateManager::loadCameraTemplate(Config* config) {
    const std::string mainName = config->mainCompName();
    std::vector<RenderComp*>& comps = mTemplateComps[mainName];
    std::vector<std::string>& sources = mTemplateSources[mainName];
    RenderComp* main = nullptr;
    // The main composition's source is made before the composition reads
    // its object; its key starts the template's sources.
    const std::vector<RenderComp*> made = OverlayTemplateLoader::loadCompositions(
        mContext, config,
        [this](const std::string& name) -> std::unique_ptr<RenderComp> {
            // The factory for the main composition: its type sends each time change through
            // setCurrentTime, where the loop settings apply.
            return std::make_unique<CameraMainComp>(this, mContext, name);
        },
        main,
        [&](RenderComp* mainComp) {
            const std::string key = mContext->createCompSource(mainComp, mainName, std::string());
            if (!key.empty()) {
                sources.insert(sources.begin(), key);
            }
        });
    comps.insert(comps.end(), made.begin(), made.end());
    // Not needed again.
    std::string().swap(config->configContent());
    const std::vector<std::string> assets = RenderManager::loadTemplateAsset(mContext, config);
    sources.insert(sources.end(), assets.begin(), assets.end());
    // Comes after all compositions are loaded and before their layers are walked.
    OverlayTemplateLoader::breakCompositionLoops(main, made);
    const CameraTemplateData* settings = config->cameraTemplateData();
    std::vector<RenderAVLayer*>& cameraLayers = mCameraLayers[mainName];
    for (RenderComp* comp : comps) {
        if (settings != nullptr) {
            for (RenderLayer* candidate : comp->layers()) {
                auto* layer = dynamic_cast<RenderAVLayer*>(candidate);
                // Only layers whose source is the template's camera key are camera layers; all
                // others keep their own source.
                if (layer == nullptr || layer->sourceID() != settings->mCameraKey) {
                    continue;
                }
                layer->setSourceID(mCameraSourceKey, true);
                if (!setCameraLayerFitType(comp, layer)) {
                    // The camera's size is not known yet, so the pair waits for refitPending.
                    mUnfitted.emplace_back(comp, layer);
                }
                // The order of this list is the index that getChromaKeyEffect takes.
                cameraLayers.push_back(layer);
            }
        }
        comp->setOITBlend(false);
        comp->contentLoaded();
    }
}

// Centres the layer in its composition and scales it by the template's fill setting. False means
// only that the source has no size yet and the fit has to be tried again.
bool CameraTemplateManager::setCameraLayerFitType(RenderComp* comp, RenderAVLayer* layer) {
    AVSource* source = mContext->source(layer->sourceID());
    const float w = source != nullptr ? static_cast<float>(source->width(false)) : 0.0f;
    const float h = source != nullptr ? static_cast<float>(source->height(false)) : 0.0f;
    if (w <= 0.0f || h <= 0.0f) {
        return false;
    }
    const CameraTemplateData* settings = currentSettings();
    const int fill = settings != nullptr ? settings->mFilling : kNoSettingsFill;
    const float cw = static_cast<float>(comp->width(false));
    const float ch = static_cast<float>(comp->height(false));
    // Composition size over camera size, per axis; fitScale turns the two ratios into one scale.
    const float rx = cw / w;
    const float ry = ch / h;
    const Vec3 anchor(w * 0.5f, h * 0.5f, 0.0f);
    const Vec3 centre(cw * 0.5f, ch * 0.5f, 0.0f);
    layer->setAnchorAtTime(anchor, 0);
    layer->setPositionAtTime(centre, 0);
    float s = 1.0f;
    bool blurred = false;
    // When fitScale gives no scale, the layer keeps the one it has. That counts as done, so no
    // retry follows.
    if (!DynamicSourceComp::fitScale(fill, rx, ry, s, blurred)) {
        return true;
    }
    layer->setScaleAtTime(Vec3(s, s, 1.0f), 0);
    // An earlier fit may have left a blurred copy; removing it first keeps refits from stacking
    // copies.
    deleteBlurCopy(layer);
    if (blurred) {
        if (RenderAVLayer* copy = DynamicSourceComp::makeBlurredCopy(comp, layer, rx, ry)) {
            mBlurCopies[layer] = copy;
        }
    }
    return true;
}

void CameraTemplateManager::deleteBlurCopy(RenderAVLayer* layer) {
    auto copy = mBlurCopies.find(layer);
    if (copy == mBlurCopies.end()) {
        return;
    }
    // deleteListedLayer clears the pointer it is given, so it gets a local one; the map entry is
    // erased afterwards.
    RenderAVLayer* blurred = copy->second;
    deleteListedLayer(blurred->parentComp(), blurred);
    mBlurCopies.erase(copy);
}

void CameraTemplateManager::refit(RenderAVLayer* layer) {
    RenderComp* comp = layer->parentComp();
    // A layer outside any composition has nothing to be fitted into and is passed over.
    if (comp == nullptr || setCameraLayerFitType(comp, layer)) {
        return;
    }
    const auto entry = std::make_pair(comp, layer);
    // Each pair is listed once, however often the layer is refitted before the size is known.
    if (std::find(mUnfitted.begin(), mUnfitted.end(), entry) == mUnfitted.end()) {
        mUnfitted.push_back(entry);
    }
}

void CameraTemplateManager::refitPending() {
    if (mProvider != nullptr && (mCameraLayerUnfitted || !mUnfitted.empty())) {
        // The camera source took the provider's size when it was made: one
        // made before the provider knew its size is made again.
        AVSource* camera = mContext->source(mCameraSourceKey);
        const VideoSourceMetadata& metadata = mProvider->getMetadata();
        // Renews only a source without a size, and only once the provider has one, so a good
        // source is not rebuilt on every check.
        if (camera != nullptr && (camera->width(false) <= 0 || camera->height(false) <= 0) &&
            metadata.mWidth > 0 && metadata.mHeight > 0) {
            renewCameraSource();
        }
    }
    if (mCameraLayerUnfitted && mCameraLayer != nullptr) {
        mCameraLayerUnfitted = !fitCameraLayer();
    }
    std::vector<std::pair<RenderComp*, RenderAVLayer*>> unfitted;
    // Swapped out first, because the loop puts pairs that still fail back into mUnfitted.
    unfitted.swap(mUnfitted);
    for (const auto& entry : unfitted) {
        if (!setCameraLayerFitType(entry.first, entry.second)) {
            mUnfitted.push_back(entry);
        }
    }
}

const CameraTemplateData* CameraTemplateManager::currentSettings() const {
    return mCurrentConfig != nullptr ? mCurrentConfig->cameraTemplateData() : nullptr;
}

// Maps a running frame to the template frame to show. Without settings the template simply wraps
// at its duration; otherwise it repeats as a whole or loops its part from mStartTime to mEndTime.
long long CameraTemplateManager::templateFrame(const CameraTemplateData* settings, long long frame,
                                               long long duration) {
    const long long F = frame;
    const long long D = duration;
    if (settings == nullptr) {
        return D == 0 ? F : F % D;
    }
    if (settings->mLoopType == 1) {
        const long long period = D + settings->mInterval;
        const long long t = period == 0 ? F : F % period;
        // The last frame is held through the pause between rounds. With D = 100 and an interval of
        // 20, frame 110 shows 99 and frame 120 shows 0.
        return t >= D ? D - 1 : t;
    }
    const long long S = settings->mStartTime;
    const long long E = settings->mEndTime;
    const long long span = E - S;
    const long long L = span + settings->mInterval;
    const auto loopPart = [&](long long from) {
        // One round runs from S to E and then holds E through the interval. With S = 20, E = 60
        // and an interval of 10, L is 50: frame 65 shows 60, and frame 70 is back at 20.
        const long long k = positiveMod(from - S, L);
        return k <= span ? S + k : E;
    };
    if (settings->mLoop) {
        // The endless loop plays the opening up to S once and never reaches the part after E.
        return F <= S ? F : loopPart(F);
    }
    // Length of a full run with mLoopNum extra rounds. With D = 100, L = 50 and two extra rounds C
    // is 200, after which everything starts over.
    const long long C = D + L * settings->mLoopNum;
    const long long G = positiveMod(F, C);
    if (G <= S) {
        return G;
    }
    // The closing part is counted back from the end of the run. With C = 200, D = 100 and E = 60
    // it begins after 160, where the loop has just reached 60: frame 161 shows 61 and frame 170
    // shows 70.
    if (G > C - (D - E)) {
        return D - (C - G);
    }
    return loopPart(G);
}

bool CameraTemplateManager::setCurrentTime(CameraMainComp* comp, const TimeUnit& time) {
    // Converts by way of seconds into frames at the composition's own rate, in which the loop
    // settings are compared.
    const long long F = TimeUnit(time.seconds(), comp->frameRate()).frame();
    comp->setTemplateFrame(templateFrame(currentSettings(), F, static_cast<long long>(comp->durationFrame())));
    return true;
}

std::vector<RenderAVLayer*>* CameraTemplateManager::currentCameraLayers() {
    if (mCurrentConfig == nullptr) {
        return nullptr;
    }
    auto found = mCameraLayers.find(mCurrentConfig->mainCompName());
    return found != mCameraLayers.end() ? &found->second : nullptr;
}

// Takes no lock; enableChromaKey and checkTemplateChange hold it. The flag stays set without a
// template, so the next one added gets its keys too.
void CameraTemplateManager::applyChromaKey() {
    mChromaKeyEnabled = true;
    std::vector<RenderAVLayer*>* layers = currentCameraLayers();
    if (layers == nullptr) {
        return;
    }
    for (RenderAVLayer* layer : *layers) {
        // Looking up a new layer ID creates an empty entry, which the next lines fill. A key that
        // exists is only shown again, not set up twice.
        std::unique_ptr<LayerColorKeySetting>& setting = mColorKeySettings[layer->layerID()];
        if (setting == nullptr) {
            setting = std::make_unique<LayerColorKeySetting>();
            setting->setup(layer);
        } else {
            setting->setHidden(false);
        }
    }
}

void CameraTemplateManager::enableChromaKey() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    // Keys made here receive the stored colour and values with the next applyParams, which
    // checkTemplateChange runs each time.
    applyChromaKey();
}

void CameraTemplateManager::disableChromaKey() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    mChromaKeyEnabled = false;
    std::vector<RenderAVLayer*>* layers = currentCameraLayers();
    if (layers == nullptr) {
        return;
    }
    for (RenderAVLayer* layer : *layers) {
        auto setting = mColorKeySettings.find(layer->layerID());
        if (setting != mColorKeySettings.end()) {
            // The key is hidden, not deleted, so enabling it again finds it ready.
            setting->second->setHidden(true);
        }
    }
}

// Null for an index out of range or a camera layer without a key. The object stays the manager's
// and is destroyed when its template is removed.
LayerColorKeySetting* CameraTemplateManager::getChromaKeyEffect(int index) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    std::vector<RenderAVLayer*>* layers = currentCameraLayers();
    if (layers == nullptr || index < 0 || static_cast<size_t>(index) >= layers->size()) {
        return nullptr;
    }
    auto setting = mColorKeySettings.find((*layers)[static_cast<size_t>(index)]->layerID());
    return setting != mColorKeySettings.end() ? setting->second.get() : nullptr;
}

// Copies the stored values into the key of each current camera layer. Layers without a key are
// skipped; the members keep the values for later.
void CameraTemplateManager::applyParams() {
    std::vector<RenderAVLayer*>* layers = currentCameraLayers();
    if (layers == nullptr) {
        return;
    }
    for (RenderAVLayer* layer : *layers) {
        auto found = mColorKeySettings.find(layer->layerID());
        if (found == mColorKeySettings.end()) {
            continue;
        }
        LayerColorKeySetting& setting = *found->second;
        setting.mKeyColor = mKeyColor;
        setting.mSimilarity = mSimilarity;
        setting.mSmoothness = mSmoothness;
        setting.mSpillReduce = mSpillReduce;
        setting.updateParams();
    }
}

void CameraTemplateManager::updateParams() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    applyParams();
}

void CameraTemplateManager::setKeyColor(const Color& color) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    // Stored first, so the colour also reaches templates added later.
    mKeyColor = color;
    applyParams();
}

void CameraTemplateManager::setSimilarity(float value) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    mSimilarity = clampChromaValue(value);
    applyParams();
}

void CameraTemplateManager::setSmoothness(float value) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    mSmoothness = clampChromaValue(value);
    applyParams();
}

void CameraTemplateManager::setSpillReduce(float value) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    mSpillReduce = clampChromaValue(value);
    applyParams();
}

void CameraTemplateManager::enableBeauty() {
    if (!mContext->isValid()) {
        return;
    }
    OverlayLock lock(mContext->drawLock(), mMutex);
    // The layer is made once and only switched on and off after that.
    if (mBeautyLayer != nullptr) {
        mBeautyLayer->setEnabled(true);
        return;
    }
    auto* layer = new RenderAdjustmentLayer(mContext);
    const double fps = mContext->frameRate();
    layer->setLayerInPoint(TimeUnit(0LL, fps));
    layer->setLayerDuration(TimeUnit(static_cast<long long>(mContext->durationFrame()), fps));
    mContext->addLayer(layer, false, kLayerGroupCameraTemplate);
    std::unique_ptr<RenderEffect> made(RenderEffectManager::createEffect("JW_Face_Touch", layer));
    // If the effect is not a FaceTouch, its owner deletes it, and the layer stays without an
    // effect and mBeautyFilter null.
    auto* beauty = dynamic_cast<FaceTouch*>(made.get());
    if (beauty != nullptr) {
        beauty->setWidth(mContext->width(false));
        beauty->setHeight(mContext->height(false));
        beauty->setBlurAmount(5.0f);
        beauty->setWhiten(30.0f);
        beauty->setRedden(40.0f);
        beauty->setPinking(40.0f);
        beauty->setSkinColorRange(10.0f);
        // The layer owns it from here on.
        layer->addEffect(made.release());
    }
    layer->contentLoaded();
    mBeautyLayer = layer;
    mBeautyFilter = beauty;
}

void CameraTemplateManager::disableBeauty() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (mBeautyLayer != nullptr) {
        // Layer and effect settings are kept for the next enableBeauty.
        mBeautyLayer->setEnabled(false);
    }
}

// Points the camera layers of the loaded templates at another existing source. mCameraSourceKey
// and the plain camera layer stay unchanged, so a later renewCameraSource sets the layers back.
void CameraTemplateManager::replaceCameraSourceId(const std::string& key) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (mContext->source(key) == nullptr) {
        return;
    }
    for (auto& entry : mCameraLayers) {
        for (RenderAVLayer* layer : entry.second) {
            layer->setSourceID(key, true);
            // The other source may differ in size, so the old fit no longer holds.
            refit(layer);
        }
    }
}

std::map<std::string, std::vector<RenderAVLayer*>> CameraTemplateManager::cameraLayers() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    // The map is copied under the lock, but its layer pointers are valid only until the template
    // is removed.
    return mCameraLayers;
}

} // namespace Core
} // namespace Orvane
