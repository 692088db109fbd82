#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "composition/tree/OverlayManager.h"
#include "foundation/Color.h"
#include "foundation/Semaphore.h"
#include "foundation/TimeUnit.h"

namespace Orvane {
namespace Core {

class BaseVideoSourceProvider;
class CameraMainComp;
class CameraTemplateData;
class Config;
class FaceTouch;
class LayerColorKeySetting;
class RenderAdjustmentLayer;
class RenderAVLayer;
class RenderComp;
class RenderContext;

// The live camera picture of a render context and the camera template laid
// over it (layer group 2: the camera layer, the template's layer above it,
// the beauty layer last). A camera template is a small template (type bit
// 0x100) whose placeholder layers show the camera, fitted like dynamic
// source compositions and timed by the template's "camera" loop settings.
// Templates are swapped only in the per-draw step, on the drawing thread.
// Locks, always in this order: the template semaphore (setTemplate and the
// swap), the context's draw lock, the manager's mutex.
class CameraTemplateManager : public OverlayManager {
public:
    using TemplateAddedCallback = std::function<void()>;

    explicit CameraTemplateManager(RenderContext* context);
    ~CameraTemplateManager() override;

    // The camera-template manager of a context, or null.
    static CameraTemplateManager* of(RenderContext* context);

    void beforeDraw() override { checkTemplateChange(); }

    // Makes the camera source from `provider` (not owned; it must outlive
    // the manager's use of it) and, when asked, the full-frame camera
    // layer. A second provider replaces the first one's source and layer.
    void setProvider(BaseVideoSourceProvider* provider, bool makeCameraLayer);
    // The template shown from the next draw on; a null, invalid or
    // non-camera Config removes the current one at the next draw. The
    // Config is copied. `callback` runs once, right after the template is
    // put in. False without a camera provider or with a refused Config.
    bool setTemplate(Config* config, TemplateAddedCallback callback);
    // The per-draw step: swaps the template, then the chroma key.
    void checkTemplateChange();

    // The template frame shown at `time`; sets it on `comp`. Always true.
    bool setCurrentTime(CameraMainComp* comp, const TimeUnit& time);
    // Frame F of a template of D frames under the loop settings (null:
    // plain loop).
    static long long templateFrame(const CameraTemplateData* settings, long long frame, long long duration);

    void enableChromaKey();
    void disableChromaKey();
    // The chroma key of the current template's camera layer `index`; null
    // out of range or without one.
    LayerColorKeySetting* getChromaKeyEffect(int index);
    void setKeyColor(const Color& color);
    // Clamped to [1, 1000].
    void setSimilarity(float value);
    void setSmoothness(float value);
    void setSpillReduce(float value);
    Color getKeyColor() const { return mKeyColor; }
    float getSimilarity() const { return mSimilarity; }
    float getSmoothness() const { return mSmoothness; }
    float getSpillReduce() const { return mSpillReduce; }
    void updateParams();

    void enableBeauty();
    void disableBeauty();
    FaceTouch* getBeautyFilter() const { return mBeautyFilter; }

    // Every camera layer of the loaded templates shows the registered source
    // `key` and is fitted again; a blurred copy behind it is remade from the
    // new source.
    void replaceCameraSourceId(const std::string& key);
    std::map<std::string, std::vector<RenderAVLayer*>> cameraLayers();

    // For hosts and tests: the full-frame camera layer and the template's
    // layer, or null.
    RenderAVLayer* cameraLayer() const { return mCameraLayer; }
    RenderAVLayer* templateLayer() const { return mTemplateLayer; }
    const std::string& cameraSourceKey() const { return mCameraSourceKey; }

private:
    // The steps of the swap and of fitting; the caller holds the locks.
    void removeTemplate();
    void addTemplate();
    void loadCameraTemplate(Config* config);
    // False when the source has no size yet: the layer is fitted later.
    bool setCameraLayerFitType(RenderComp* comp, RenderAVLayer* layer);
    bool fitCameraLayer();
    // (Re)makes the camera source from mProvider; every camera layer shows
    // it. False when it could not be made.
    bool renewCameraSource();
    // Fits a camera layer again, or later when its source has no size yet.
    void refit(RenderAVLayer* layer);
    void refitPending();
    void applyChromaKey();
    void applyParams();
    void deleteBlurCopy(RenderAVLayer* layer);
    std::vector<RenderAVLayer*>* currentCameraLayers();
    const CameraTemplateData* currentSettings() const;

    RenderContext* mContext;
    BaseVideoSourceProvider* mProvider = nullptr;
    std::unique_ptr<Config> mCurrentConfig;
    std::unique_ptr<Config> mPendingConfig;
    std::string mCameraSourceKey;
    std::map<std::string, std::vector<RenderComp*>> mTemplateComps;
    std::map<std::string, std::vector<std::string>> mTemplateSources;
    std::map<std::string, std::vector<RenderAVLayer*>> mCameraLayers;
    // The blurred copy behind each camera layer fitted with one.
    std::map<RenderAVLayer*, RenderAVLayer*> mBlurCopies;
    // Camera layers (with their compositions) whose source had no size yet.
    std::vector<std::pair<RenderComp*, RenderAVLayer*>> mUnfitted;
    bool mCameraLayerUnfitted = false;
    RenderAVLayer* mCameraLayer = nullptr;
    RenderAVLayer* mTemplateLayer = nullptr;
    Semaphore mSemaphore{1};
    bool mRemoveRequested = false;
    std::map<std::string, std::unique_ptr<LayerColorKeySetting>> mColorKeySettings;
    RenderAdjustmentLayer* mBeautyLayer = nullptr;
    FaceTouch* mBeautyFilter = nullptr;
    Color mKeyColor{0.0f, 1.0f, 0.0f, 1.0f};
    float mSimilarity = 70.0f;
    float mSmoothness = 50.0f;
    float mSpillReduce = 50.0f;
    bool mChromaKeyEnabled = false;
    TemplateAddedCallback mTemplateAddedCallback;
    // Guards the maps and layers; taken after the draw lock.
    std::recursive_mutex mMutex;
};

} // namespace Core
} // namespace Orvane
