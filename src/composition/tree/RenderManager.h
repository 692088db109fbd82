#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

#include "composition/sources/PictureTextureCache.h"
#include "composition/tree/RenderComp.h"
#include "foundation/Color.h"
#include "foundation/FrameKeeper.h"
#include "foundation/Semaphore.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"
#include "media/VideoSequenceData.h"
#include "media/VideoSourceMetadata.h"
#include "template/RenderSettings.h"
#include "text/TextRenderHost.h"

namespace Orvane {
namespace Audio {
class AudioTrackManager;
} // namespace Audio

namespace Core {

class AVSource;
class BaseVideoSourceProvider;
class Config;
struct DynamicConstructResult;
class GLFrameBufferManager;
class ReplaceSourceManagerBase;
class SourceManager;
class TextSourceProvider;

// One sound of a template as the audio mixer will take it: a track the Config
// lists or the sound of a video the template shows. Seconds on the main
// timeline; clip start and end -1 when not set.
// The renderer of one template and, at the same time, its main composition.
// It owns the registries of all other compositions (by name) and of all
// sources (by key), the render settings, the draw lock, the frame-buffer
// stack, the frame preloader and the first-generation replace applier.
// Compositions and sources register themselves in their constructors; the
// manager deletes what is registered (and makeRegistered what is not). A
// manager whose Config gives no usable main composition (a zero size or frame
// rate) is invalid: it draws nothing, registers nothing and creates nothing.
class RenderManager : public RenderComp, public TextRenderHost {
public:
    using TextImageCallback = std::function<std::pair<std::string, bool>(const rapidjson::Value&)>;

    // `config` must not be null. The last three go to the flip pass: flip the
    // output, a texture to draw into (0 none), a frame buffer (negative none).
    RenderManager(Config* config, void* glContext, bool forceFlip, unsigned int customOutputTexture,
                  int customOutputFrameBuffer);
    RenderManager(Config* config, bool forceFlip, unsigned int customOutputTexture, int customOutputFrameBuffer);
    ~RenderManager() override;

    // Overrides of the composition.
    // Scaled: the Config's output size; else the composition's own.
    int width(bool scaled) const override;
    int height(bool scaled) const override;
    // Draws the main composition at `time` under the draw lock.
    void draw(GLTexture target, const TimeUnit& time) override;
    GLFrameBufferManager* frameBufferManager() override;
    RenderManager* manager() override;
    // Text providers read frames by time instead of by index when asked to.
    bool isNeedInterpolate() const override { return mSettings.isNeedInterpolate(); }
    // What the job keeps between frames: the manager's own, or the one of
    // the job it draws in (an edit's managers share the edit's).
    FrameKeeper* frameKeeper() override;
    // The same, for holders whose items must not outlive it.
    const std::shared_ptr<FrameKeeper>& sharedFrameKeeper() {
        frameKeeper();
        return mFrameKeeper;
    }
    void setFrameKeeper(std::shared_ptr<FrameKeeper> keeper);

    // Operations of its own, in this order.
    // Result record of the dynamic construction for a replaceable file; none
    // here.
    virtual DynamicConstructResult* dynamicConstructResult(unsigned long index);
    // Draws the current frame; then tells the preloader what follows.
    virtual void draw(GLTexture target);
    // Applies the Config's replace description.
    virtual void handleConfigReplaceJson(TextImageCallback callback);

    // Access.
    Config* config() const { return mConfig; }
    // The first-generation replace manager, null when the replace library is
    // not linked.
    ReplaceSourceManagerBase* replaceSourceManager() const { return mReplaceSourceManager.get(); }
    void* glContext() const { return mGLContext; }
    void setGLContext(void* context) { mGLContext = context; }
    RenderSettings& getRenderSettings() { return mSettings; }
    const RenderSettings& getRenderSettings() const { return mSettings; }
    Semaphore& drawLock() { return mDrawLock; }
    SourceManager* sourceManager() const { return mSourceManager.get(); }
    GLTexture transparentTexture() const { return GLTexture(mTransparentTexture.get(), false); }
    bool isValid() const { return mValid; }
    // A copy of the source registry.
    std::map<std::string, AVSource*> allSources();
    bool enableAdvanceResample() const { return mAdvanceResample; }
    void setEnableAdvanceResample(bool enable) { mAdvanceResample = enable; }

    // Playback.
    bool isComeToEnd();
    bool stepForward();
    bool stepBackward();

    // Making sources and compositions. Each registers itself, as it is made,
    // with the manager it is made in (a copy with its original's). Returns it
    // when that registry took it in, which owns it from then on; otherwise
    // (its key or name taken, or no valid manager) it is deleted here and
    // null is returned, so that a caller never deletes what it made.
    template <typename Made, typename... Args> static Made* makeRegistered(Args&&... args) {
        return keepIfRegistered(std::make_unique<Made>(std::forward<Args>(args)...));
    }
    // The same for one made elsewhere (by a maker the caller was handed).
    template <typename Made> static Made* keepIfRegistered(std::unique_ptr<Made> made) {
        if (made == nullptr || !isRegistered(*made)) {
            return nullptr;
        }
        return made.release();
    }

    // Composition registry.
    void addComp(RenderComp* comp);
    RenderComp* comp(const std::string& name);
    // Unregisters (and deletes) the composition; composition sources that
    // render a deleted one stay registered and render nothing.
    void removeComp(const std::string& name, bool deleteIt);
    // The same for many, the sources looked over once: a template's
    // compositions go together.
    void removeComps(const std::vector<RenderComp*>& comps, bool deleteIt);
    void getCompForUIKey(const std::string& uiKey, std::vector<RenderComp*>& out);
    // Every registered composition, for the drawing thread's walks.
    std::vector<RenderComp*> registeredComps();
    // Copies keep their kind: a dynamic composition is copied as the dynamic
    // composition it is.
    std::string duplicateComp(const std::string& name);
    std::string duplicateComp(const RenderComp& comp);
    std::string duplicateCompWithReusedSource(const std::string& name, std::map<std::string, std::string>& keyMap);
    std::string duplicateCompWithReusedSource(RenderComp* comp, std::map<std::string, std::string>& keyMap);

    // Source registry.
    void addSource(AVSource* source);
    AVSource* source(const std::string& key);
    // Detaches the source from every layer and from the preloader, then
    // unregisters (and deletes) it.
    void removeSource(const std::string& key, bool deleteIt);
    void unloadSource(AVSource* source);
    std::string duplicateSource(const std::string& key);
    void replaceAVSource(AVSource* oldSource, AVSource* newSource, AVSource* unused);
    // Removes every source no layer uses; with alsoComps also the
    // compositions those sources render (unless a used source renders them).
    void clearUnusedSource(bool alsoComps);

    // Source creation; each returns the new source's key, or "" when the
    // manager is invalid. A taken key creates nothing and returns the key.
    std::string createAVFileSource(const std::string& path, const std::string& key, const std::string& configJson,
                                   double fps);
    // A still image file of the displayed size the caller has just read
    // from it (as ImageLoader::getImageInfo gives it), made without opening
    // the file again.
    std::string createImageFileSource(const std::string& path, int width, int height, const std::string& key);
    std::string createImageSequenceSource(const std::vector<std::string>& files, const std::string& key,
                                          const std::string& configJson, double fps);
    std::string createTextureSource(GLTexture texture, ColorFormat format, int width, int height,
                                    const std::string& key);
    std::string createSolidSource(const Color& color, int width, int height, const std::string& key,
                                  const std::string& configJson);
    std::string createVideoSequenceSource(const VideoSequenceData& data, const std::string& key,
                                          VideoSequenceDelegate* delegate);
    std::string createTextSource(const std::string& textFile, bool flag, const std::string& key,
                                 const std::string& configJson);
    std::string createTextSource(TextSourceProvider* provider, const std::string& key, const std::string& configJson);
    std::string createCustomVideoProviderSource(BaseVideoSourceProvider* provider, const std::string& key, double fps);
    std::string createImageSourceFromMemory(const char* bytes, unsigned long length, const std::string& key,
                                            const std::string& configJson);
    std::string createCompSource(RenderComp* comp, const std::string& key, const std::string& configJson);

    // The still pictures of file sources by what they show; the job's frame
    // keeper holds them.
    PictureTextureCache* pictureTextures();
    // The same, or null before anything was drawn; never made or resized
    // here, so a source may forget its picture while the manager goes.
    PictureTextureCache* heldPictureTextures() const { return mPictureTextures.get(); }

    // Other.
    void createSourceManager();
    void startSourceManager() {}
    // A source composition of a dynamic template of that size, length and
    // fill type at the manager's frame rate; its name, or "" on an invalid
    // manager.
    std::string createDynamicSourceComp(int width, int height, int durationFrames, int fillType,
                                        const std::string& name);
    std::string createDynamicSourceComp(int width, int height, const TimeUnit& duration, int fillType,
                                        const std::string& name);
    std::string createPreComp(int width, int height, unsigned long durationFrames, double fps, std::string name);

    // Template assets: one source per asset entry of the Config, made in
    // `manager`; the keys of the sources made, in asset order. An asset
    // whose key a source already held when the load began keeps that source.
    static std::vector<std::string> loadTemplateAsset(RenderManager* manager, Config* config);
    // An image or image sequence as an overlay layer (layer group 6).
    // time: start (x) and duration (y) in seconds; a duration of 0.001 or
    // less shows it for the whole composition. The key of its source, or ""
    // for an empty list.
    std::string addWatermark(const std::string& file, Vec2 position, Vec2 time, Vec2 scale);
    std::string addWatermark(const std::vector<std::string>& files, Vec2 position, Vec2 time, Vec2 scale);
    void removeWatermark(const std::string& key);

    // Template audio: the mixer is made on the first call (null with audio
    // disabled) and owned by this manager; hosts add the tracks after loading.
    Orvane::Audio::AudioTrackManager* audioManager();
    // Adds a track for each audio track of the Config whose file reads.
    void pushAudioTrackToAudioManager();
    // Adds a track for each distinct use of a video the template shows and
    // appends the new track ids.
    void addAudiosOfVideo(std::vector<std::string>& trackIds);

protected:
    // Placeholder and transparent textures, made on the first draw.
    void initDefaultTexture();
    static constexpr int kTransparentTextureSize = 10;

    RenderSettings mSettings;
    Semaphore mDrawLock;
    bool mValid = false;
    Config* mConfig;
    void* mGLContext;
    std::mutex mSourcesMutex;
    std::mutex mCompsMutex;
    bool mAdvanceResample = true;

    // What the manager owns, declared so that the reverse order (members'
    // own order of destruction, which the destructor also follows step by
    // step) is the safe one: the preloader thread stops before the sources
    // it reads go, and the compositions, whose layers reach their sources,
    // go before the sources.
    OwnedTexture mTransparentTexture;
    std::unique_ptr<Orvane::Audio::AudioTrackManager> mAudioManager;
    std::unique_ptr<ReplaceSourceManagerBase> mReplaceSourceManager;
    std::unique_ptr<GLFrameBufferManager> mFrameBufferManager;
    // Before the sources, which leave it as they go.
    std::shared_ptr<FrameKeeper> mFrameKeeper;
    std::unique_ptr<PictureTextureCache> mPictureTextures;
    // Registries by source key and composition name; a source or a
    // composition registers itself when made and is deleted by the manager.
    std::map<std::string, std::unique_ptr<AVSource>> mSources;
    std::map<std::string, std::unique_ptr<RenderComp>> mComps;
    std::unique_ptr<SourceManager> mSourceManager;

private:
    void construct(Config* config);
    // Whether the registry of the manager it names holds it.
    static bool isRegistered(AVSource& source);
    static bool isRegistered(RenderComp& comp);
    // Whether a source creation may go on: a valid manager and a free key.
    bool canCreateSource(const std::string& key);
    // The key of a created source after storing the configuration string;
    // "" when the source made under `key` was not registered.
    std::string finishCreatedSource(AVSource* created, const std::string& key, const std::string* configJson);
    // Takes a source that goes away out of every layer and the preloader.
    void detachSource(AVSource* source);
    // Whether a composition source that a layer uses renders `comp`; such a
    // composition outlives the unused sources that render it too.
    bool compRenderedByUsedSource(const RenderComp* comp);
};

} // namespace Core
} // namespace Orvane
