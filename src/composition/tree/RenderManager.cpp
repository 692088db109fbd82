/*
 * Keeps the compositions and sources of one template alive and findable, and is itself the
 * template's main composition. New sources and compositions register themselves with their manager
 * while being constructed; the creation and copy methods then look the object up again, keep it if
 * the registry holds that very object, and delete it otherwise. Each registry has its own mutex,
 * and the two are not held together; deletions happen after a lock is released, because
 * destructors can call back into the manager. Removing an entry also cuts the links to it: sources
 * forget a deleted composition, layers and the preloader let go of a deleted source.
 */
#include "composition/tree/RenderManager.h"

#include <algorithm>
#include <unordered_set>

#include "audio/AudioTrackManager.h"

#include "composition/dynamic/DynamicEntranceComp.h"
#include "composition/dynamic/DynamicExitComp.h"
#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/ReplaceSourceManagerBase.h"
#include "composition/sources/SourceManager.h"
#include "composition/tree/ReplaceApplier.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

namespace {

// Runs in the constructor's initializer list, before construct() can look at the configuration, so
// a null one has to be handled here: the base class then gets an empty name.
std::string mainCompNameOf(Config* config) {
    return config != nullptr ? config->mainCompName() : std::string();
}

// Takes the entry under `key` out of a registry. With `deleteIt` it is
// returned for the caller to delete once what must come first is done;
// otherwise it is let go undeleted (whoever took it out owns it now) and
// null is returned, as it is when there is no entry.
template <typename Registered>
std::unique_ptr<Registered> unregisterEntry(std::map<std::string, std::unique_ptr<Registered>>& registry,
                                            std::mutex& mutex, const std::string& key, bool deleteIt) {
    std::unique_ptr<Registered> taken;
    {
        // The lock covers just the lookup and the erase. The entry leaves this function still
        // alive, so whatever its destructor does happens after the mutex is free.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = registry.find(key);
        if (it == registry.end()) {
            return nullptr;
        }
        // Ownership moves out before the erase; the map node then holds a null pointer and erasing
        // it deletes nothing.
        taken = std::move(it->second);
        registry.erase(it);
    }
    if (!deleteIt) {
        taken.release();
    }
    return taken;
}

} // namespace

// The base class gets a null manager because its constructor runs before the registries and
// mutexes of this class exist. Both constructors end in construct(), the shorter one with a null
// GL context.
RenderManager::RenderManager(Config* config, void* glContext, bool forceFlip, unsigned int customOutputTexture,
                             int customOutputFrameBuffer)
    : RenderComp(nullptr, mainCompNameOf(config), forceFlip, customOutputTexture, customOutputFrameBuffer),
      mDrawLock(1),
      mConfig(config),
      mGLContext(glContext) {
    construct(config);
}

RenderManager::RenderManager(Config* config, bool forceFlip, unsigned int customOutputTexture,
                             int customOutputFrameBuffer)
    : RenderManager(config, nullptr, forceFlip, customOutputTexture, customOutputFrameBuffer) {}

// Sets up in an order that later steps rely on: the frame-buffer manager and replace manager exist
// even without a configuration, and contentLoaded() comes last on both paths, after size, duration
// and frame rate are in place.
void RenderManager::construct(Config* config) {
    mFrameBufferManager = std::make_unique<GLFrameBufferManager>();
    // Free render targets count in what the job keeps between frames.
    mFrameBufferManager->targetPool().setKeeper(sharedFrameKeeper());
    if (ReplaceApplier* applier = ReplaceApplier::installed()) {
        mReplaceSourceManager.reset(applier->createReplaceSourceManager(this));
    }
    if (config == nullptr) {
        JWLogError("RenderManager: no configuration, the manager is invalid");
        contentLoaded();
        return;
    }
    // A copy: changes made through getRenderSettings() stay with this manager and do not reach the
    // Config.
    mSettings = *config->getSettings();
    // Nearly every registry and creation method tests this flag first. A 1920 x 1080 main
    // composition at 0 frames per second gives false, and from then on addComp and addSource take
    // nothing in.
    mValid = config->mainCompWidth() != 0 && config->mainCompHeight() != 0 && config->frameRate() > 0.0;
    setCompSize(config->mainCompWidth(), config->mainCompHeight());
    setCompDuration(static_cast<unsigned long>(config->duration()));
    setFrameRate(config->frameRate());
    setBackgroundColor(config->backgroundColor());
    contentLoaded();
}

// Tears down in dependency order. Layers and the preloader are stopped first, then compositions go
// while their sources still exist, then the sources, then the GPU helpers. mPictureTextures and
// mFrameKeeper are not reset here; they go with the members after this body, so a source being
// deleted can still reach them.
RenderManager::~RenderManager() {
    unprepare();
    clearLayerSource();

    // The preloader stops before the sources it reads go away.
    mSourceManager.reset();

    // Each registry is emptied under its lock and its entries deleted outside
    // it: their destructors may call back into the manager, which takes the
    // locks.
    std::map<std::string, std::unique_ptr<RenderComp>> comps;
    {
        std::lock_guard<std::mutex> lock(mCompsMutex);
        // After the swap a destructor that looks up a composition by name gets null instead of one
        // that is half destroyed.
        comps.swap(mComps);
    }
    RenderLayer::linksChanged();
    // The layers deleted with the compositions reach the sources they use,
    // and those must not reach a composition deleted before.
    for (auto& entry : allSources()) {
        // Done for all sources before any composition is deleted, while every sourceComp() pointer
        // still points to a live object.
        entry.second->forgetSourceComp(entry.second->sourceComp());
    }
    // mSources is still filled at this point, so a layer's destructor can find the source it used.
    comps.clear();
    std::map<std::string, std::unique_ptr<AVSource>> sources;
    {
        std::lock_guard<std::mutex> lock(mSourcesMutex);
        sources.swap(mSources);
    }
    sources.clear();

    mFrameBufferManager.reset();
    mReplaceSourceManager.reset();
    mAudioManager.reset();
    mTransparentTexture.reset();
}

// ---- Overrides ----

int RenderManager::width(bool scaled) const {
    // The unscaled size is the answer in two cases: when the caller asks for it, and when there is
    // no configuration to give an output size.
    if (scaled && mConfig != nullptr) {
        return mConfig->outputWidth();
    }
    return RenderComp::width(false);
}

int RenderManager::height(bool scaled) const {
    if (scaled && mConfig != nullptr) {
        return mConfig->outputHeight();
    }
    return RenderComp::height(false);
}

GLFrameBufferManager* RenderManager::frameBufferManager() {
    return mFrameBufferManager.get();
}

RenderManager* RenderManager::manager() {
    return this;
}

DynamicConstructResult* RenderManager::dynamicConstructResult(unsigned long) {
    return nullptr;
}

// Without a linked applier the callback is dropped uncalled. Otherwise the applier gets the source
// keys as a list of its own, in key order, so it may change the source registry while it works
// through them.
void RenderManager::handleConfigReplaceJson(TextImageCallback callback) {
    ReplaceApplier* applier = ReplaceApplier::installed();
    if (applier == nullptr) {
        JWLogWarn("RenderManager: no replace applier is linked");
        return;
    }
    std::vector<std::string> keys;
    for (const auto& entry : allSources()) {
        keys.push_back(entry.first);
    }
    const std::string json = mConfig != nullptr ? mConfig->replaceJson() : std::string();
    applier->replace(this, std::move(keys), json, mConfig, std::move(callback));
}

// A snapshot that callers can walk without the lock, and so remove sources as they go. The
// pointers are borrowed: each holds only until its source is removed and deleted.
std::map<std::string, AVSource*> RenderManager::allSources() {
    std::map<std::string, AVSource*> sources;
    std::lock_guard<std::mutex> lock(mSourcesMutex);
    for (const auto& entry : mSources) {
        // The registry is walked in key order, so each new entry belongs at the end and the hint
        // spares the search.
        sources.emplace_hint(sources.end(), entry.first, entry.second.get());
    }
    return sources;
}

// ---- Playback ----

bool RenderManager::isComeToEnd() {
    // An invalid manager counts as finished, so a loop that plays until the end stops at once.
    if (!mValid) {
        return true;
    }
    // Frames count from 0: with a duration of 100 frames, frame 99 gives 100 >= 100 and is the
    // last, while frame 98 gives 99 and is not.
    return static_cast<unsigned long long>(mCurrentTime.frame() + 1) >= mDurationFrames;
}

bool RenderManager::stepForward() {
    if (!mValid) {
        return false;
    }
    // Steps by one frame at the main composition's rate. The range is not checked here: from the
    // last frame this asks for the one after it, and the result is whatever setCurrentCompTime
    // answers.
    return setCurrentCompTime(TimeUnit(mCurrentTime.frame() + 1, frameRate()));
}

bool RenderManager::stepBackward() {
    if (!mValid) {
        return false;
    }
    return setCurrentCompTime(TimeUnit(mCurrentTime.frame() - 1, frameRate()));
}

// ---- Composition registry ----

void RenderManager::addComp(RenderComp* comp) {
    if (!mValid || comp == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mCompsMutex);
    // try_emplace takes no ownership when the name is taken: the maker
    // deletes an unregistered composition.
    RenderLayer::linksChanged(); // collapse links find compositions by name
    if (!mComps.try_emplace(comp->name(), comp).second) {
        JWLogWarn("RenderManager: composition name %s is taken, the new composition is not registered",
                  comp->name().c_str());
    }
}

// The pointers are borrowed and the lock is gone on return, so a composition removed and deleted
// meanwhile must not be used from this list.
std::vector<RenderComp*> RenderManager::registeredComps() {
    std::lock_guard<std::mutex> lock(mCompsMutex);
    std::vector<RenderComp*> comps;
    comps.reserve(mComps.size());
    for (const auto& entry : mComps) {
        comps.push_back(entry.second.get());
    }
    return comps;
}

RenderComp* RenderManager::comp(const std::string& name) {
    std::lock_guard<std::mutex> lock(mCompsMutex);
    auto it = mComps.find(name);
    return it != mComps.end() ? it->second.get() : nullptr;
}

// With deleteIt false the composition lives on with whoever took it, so the method returns early
// and the sources that render it keep their link.
void RenderManager::removeComp(const std::string& name, bool deleteIt) {
    if (!mValid || name.empty()) {
        return;
    }
    // Declared outside the locked block below, so the composition is deleted on return, when
    // neither mutex is held and its layers may call back into the manager.
    std::unique_ptr<RenderComp> removed = unregisterEntry(mComps, mCompsMutex, name, deleteIt);
    RenderLayer::linksChanged();
    if (removed == nullptr) {
        return;
    }
    // Sources that render it stay registered and render nothing. Walked
    // under the sources mutex (never held with the compositions one):
    // another thread may delete a source it has just unregistered.
    {
        std::lock_guard<std::mutex> lock(mSourcesMutex);
        for (auto& entry : mSources) {
            entry.second->forgetSourceComp(removed.get());
        }
    }
}

// Works in three steps: take all compositions out, clear the links of the sources in one walk,
// then delete on return. With deleteIt false nothing is collected and the source links stay as
// they are.
void RenderManager::removeComps(const std::vector<RenderComp*>& comps, bool deleteIt) {
    if (!mValid) {
        return;
    }
    std::vector<std::unique_ptr<RenderComp>> removed;
    for (RenderComp* comp : comps) {
        if (comp == nullptr || comp->name().empty()) {
            continue;
        }
        std::unique_ptr<RenderComp> taken = unregisterEntry(mComps, mCompsMutex, comp->name(), deleteIt);
        if (taken != nullptr) {
            // Kept alive until the method returns. A composition listed twice can therefore still
            // be asked for its name the second time, when the registry no longer has it and the
            // entry is skipped.
            removed.push_back(std::move(taken));
        }
    }
    RenderLayer::linksChanged();
    if (removed.empty()) {
        return;
    }
    // One set lookup per source replaces a walk over all sources per composition: 50 compositions
    // and 200 sources take 200 checks instead of 10,000.
    std::unordered_set<const RenderComp*> gone;
    for (const auto& comp : removed) {
        gone.insert(comp.get());
    }
    {
        std::lock_guard<std::mutex> lock(mSourcesMutex);
        for (auto& entry : mSources) {
            const RenderComp* shown = entry.second->sourceComp();
            if (shown != nullptr && gone.count(shown) != 0) {
                entry.second->forgetSourceComp(shown);
            }
        }
    }
}

// Appends to `out` without clearing it, in order of composition name; several compositions may
// share one key. An empty key matches nothing, otherwise it would collect the compositions that
// have no key.
void RenderManager::getCompForUIKey(const std::string& uiKey, std::vector<RenderComp*>& out) {
    if (uiKey.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mCompsMutex);
    for (auto& entry : mComps) {
        if (entry.second->uiKey() == uiKey) {
            out.push_back(entry.second.get());
        }
    }
}

namespace {

// The name of a copy, which makeRegistered has dropped when it did not
// register.
std::string registeredCopyName(const RenderComp* copy) {
    if (copy == nullptr) {
        JWLogWarn("RenderManager: copy of a composition could not be registered, dropped");
        return std::string();
    }
    return copy->name();
}

// A registered copy of the composition's own kind (null when it did not
// register), so that a copied dynamic composition stays one; the most
// derived kinds are tried first.
template <typename Kind, typename... Rest>
RenderComp* copyOfKind(const RenderComp& original) {
    // The first kind that fits ends the search. A DynamicSegmentComp that is neither an entrance
    // nor an exit fails the first two casts and is copied at the third.
    if (auto* kind = dynamic_cast<const Kind*>(&original)) {
        return RenderManager::makeRegistered<Kind>(*kind);
    }
    // With no kinds left, the recursive call would have no template argument for Kind and would
    // not compile, so that branch must be discarded at compile time. A composition of none of the
    // listed kinds is copied as a plain RenderComp.
    if constexpr (sizeof...(Rest) > 0) {
        return copyOfKind<Rest...>(original);
    } else {
        return RenderManager::makeRegistered<RenderComp>(original);
    }
}

// Same search for copies that reuse sources. The key map is forwarded as a reference to the
// caller's own map, not as a copy of it.
template <typename Kind, typename... Rest>
RenderComp* copyOfKind(RenderComp* original, std::map<std::string, std::string>& keyMap) {
    if (auto* kind = dynamic_cast<Kind*>(original)) {
        return RenderManager::makeRegistered<Kind>(kind, keyMap);
    }
    if constexpr (sizeof...(Rest) > 0) {
        return copyOfKind<Rest...>(original, keyMap);
    } else {
        return RenderManager::makeRegistered<RenderComp>(original, keyMap);
    }
}

// A copy registers with its original's manager: a composition of another
// manager is not copied here, since its copy would land in that manager's
// registry under a name this one does not know.
bool isOtherManagers(RenderManager* manager, const RenderComp& original) {
    // The cast is needed because manager() is not const. A composition without a manager is let
    // through here; registration decides later whether its copy is kept.
    RenderManager* owner = const_cast<RenderComp&>(original).manager();
    if (owner == nullptr || owner == manager) {
        return false;
    }
    JWLogWarn("RenderManager: composition %s belongs to another manager, not copied",
              original.name().c_str());
    return true;
}

RenderComp* copyKeepingKind(const RenderComp& original) {
    return copyOfKind<DynamicEntranceComp, DynamicExitComp, DynamicSegmentComp, DynamicSourceComp, DynamicComp>(
        original);
}

RenderComp* copyKeepingKind(RenderComp* original, std::map<std::string, std::string>& keyMap) {
    return copyOfKind<DynamicEntranceComp, DynamicExitComp, DynamicSegmentComp, DynamicSourceComp, DynamicComp>(
        original, keyMap);
}

} // namespace

// Returns the name under which the copy is registered, which the caller needs to find it, or an
// empty string if nothing was copied. The pointer overload of the lookup result goes through the
// same checks as a composition passed in directly.
std::string RenderManager::duplicateComp(const std::string& name) {
    if (!mValid) {
        return std::string();
    }
    RenderComp* original = comp(name);
    return original != nullptr ? duplicateComp(*original) : std::string();
}

std::string RenderManager::duplicateComp(const RenderComp& original) {
    if (!mValid || isOtherManagers(this, original)) {
        return std::string();
    }
    return registeredCopyName(copyKeepingKind(original));
}

// Resolves the name and leaves the rest to the overload below; an unknown name gives an empty
// string and leaves the key map untouched.
std::string RenderManager::duplicateCompWithReusedSource(const std::string& name,
                                                         std::map<std::string, std::string>& keyMap) {
    if (!mValid) {
        return std::string();
    }
    RenderComp* original = comp(name);
    return original != nullptr ? duplicateCompWithReusedSource(original, keyMap) : std::string();
}

std::string RenderManager::duplicateCompWithReusedSource(RenderComp* original,
                                                         std::map<std::string, std::string>& keyMap) {
    if (!mValid || original == nullptr || isOtherManagers(this, *original)) {
        return std::string();
    }
    return registeredCopyName(copyKeepingKind(original, keyMap));
}

// ---- Source registry ----

void RenderManager::addSource(AVSource* source) {
    if (!mValid || source == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mSourcesMutex);
    // try_emplace takes no ownership when the key is taken: the maker
    // deletes an unregistered source.
    if (!mSources.try_emplace(source->key(), source).second) {
        JWLogWarn("RenderManager: source key %s is taken, the new source is not registered",
                  source->key().c_str());
    }
}

AVSource* RenderManager::source(const std::string& key) {
    std::lock_guard<std::mutex> lock(mSourcesMutex);
    auto it = mSources.find(key);
    return it != mSources.end() ? it->second.get() : nullptr;
}

// Expects a source that is already out of the registry but not yet deleted. The preloader is told
// by key, so the key must still be the one it was loaded under.
void RenderManager::detachSource(AVSource* source) {
    for (RenderAVLayer* layer : source->passesUseThisSource()) {
        layer->removeSource();
    }
    if (mSourceManager != nullptr) {
        mSourceManager->deleteSource(source->key());
    }
}

// With deleteIt false the source is merely unregistered: the early return skips detachSource, and
// layers and preloader keep it. The new owner has to keep it alive for them.
void RenderManager::removeSource(const std::string& key, bool deleteIt) {
    if (!mValid || key.empty()) {
        return;
    }
    std::unique_ptr<AVSource> removed = unregisterEntry(mSources, mSourcesMutex, key, deleteIt);
    if (removed == nullptr) {
        return;
    }
    // No layer and no preload task may reach a deleted source.
    detachSource(removed.get());
}

void RenderManager::unloadSource(AVSource* source) {
    if (source != nullptr) {
        source->forceUnload(true);
    }
}

std::string RenderManager::duplicateSource(const std::string& key) {
    if (!mValid) {
        return std::string();
    }
    AVSource* original = source(key);
    if (original == nullptr) {
        return std::string();
    }
    // The copy registers itself and is deleted by makeRegistered if that fails, so null needs no
    // cleanup here.
    AVSource* copy = makeRegistered<AVSource>(*original);
    if (copy == nullptr) {
        JWLogWarn("RenderManager: copy of source %s could not be registered, dropped", key.c_str());
        return std::string();
    }
    return copy->key();
}

// Swaps the keys of the two sources, so layers and other users that know the old key find the new
// source under it. With keys "a" and "b", the new source ends up registered as "a", and the old
// one carries "b" until it is deleted on return.
void RenderManager::replaceAVSource(AVSource* oldSource, AVSource* newSource, AVSource*) {
    if (oldSource == nullptr || newSource == nullptr || oldSource == newSource) {
        return;
    }
    const std::string oldKey = oldSource->key();
    const std::string newKey = newSource->key();
    if (mSourceManager != nullptr) {
        mSourceManager->deleteSource(newKey);
    }
    // Both leave the registry undeleted: the new source is registered again
    // under the old key, and the old one, registered or not, is deleted once
    // its layers have moved (when `retired` goes).
    std::unique_ptr<AVSource> retired(oldSource);
    unregisterEntry(mSources, mSourcesMutex, oldKey, false);
    unregisterEntry(mSources, mSourcesMutex, newKey, false);
    newSource->setKey(oldKey);
    oldSource->setKey(newKey);
    addSource(newSource);
    if (mSourceManager != nullptr) {
        mSourceManager->addSource(newSource);
        mSourceManager->timeChanged();
    }
    // Runs after addSource, because the layers look for their source under the old key and must
    // find the new one there.
    for (RenderAVLayer* layer : oldSource->passesUseThisSource()) {
        layer->setSourceID(oldKey, true);
    }
}

// Protects a shared composition: if an unused source and one that a layer shows both render it,
// only the unused source may go.
bool RenderManager::compRenderedByUsedSource(const RenderComp* rendered) {
    for (auto& entry : allSources()) {
        AVSource* other = entry.second;
        if (other->sourceType() == kAVSourceTypeComposition && other->sourceComp() == rendered &&
            !other->passesUseThisSource().empty()) {
            return true;
        }
    }
    return false;
}

// Repeats while compositions are being deleted, because their layers may have been the last users
// of other sources. If "a" is shown only in composition P, and P is rendered only by unused source
// "b", the first pass skips "a" and removes P and "b"; the second removes "a". Without alsoComps
// one pass is enough.
void RenderManager::clearUnusedSource(bool alsoComps) {
    bool deletedComp = true;
    while (deletedComp) {
        deletedComp = false;
        for (auto& entry : allSources()) {
            AVSource* unused = entry.second;
            if (!unused->passesUseThisSource().empty()) {
                continue;
            }
            if (alsoComps && unused->sourceType() == kAVSourceTypeComposition && unused->sourceComp() != nullptr &&
                !compRenderedByUsedSource(unused->sourceComp())) {
                // Found by pointer; only a registered composition goes.
                std::string name;
                {
                    // The lock must end with this block: removeComp takes the same mutex, and
                    // locking a std::mutex twice on one thread is not allowed.
                    std::lock_guard<std::mutex> lock(mCompsMutex);
                    for (auto& comp : mComps) {
                        if (comp.second.get() == unused->sourceComp()) {
                            name = comp.first;
                        }
                    }
                }
                if (!name.empty()) {
                    removeComp(name, true);
                    deletedComp = true;
                }
            }
            // The source goes even if its composition stays, whether because a used source renders
            // it or because it is not registered here.
            removeSource(entry.first, true);
        }
        deletedComp = deletedComp && alsoComps;
    }
}

// ---- Source creation ----

bool RenderManager::canCreateSource(const std::string& key) {
    if (!mValid) {
        return false;
    }
    if (source(key) != nullptr) {
        JWLogWarn("RenderManager: source key %s is taken, no new source made", key.c_str());
        return false;
    }
    return true;
}

// Compares the object, not just the key. If "a" is held by one source and a second is made with
// key "a", the lookup finds the first, the addresses differ, and makeRegistered deletes the
// second.
bool RenderManager::isRegistered(AVSource& source) {
    RenderManager* owner = source.manager();
    return owner != nullptr && owner->source(source.key()) == &source;
}

bool RenderManager::isRegistered(RenderComp& comp) {
    RenderManager* owner = comp.manager();
    return owner != nullptr && owner->comp(comp.name()) == &comp;
}

// A null source is possible even after canCreateSource agreed, since another thread can take the
// key between that check and the registration. A null configJson leaves the configuration unset,
// while an empty string is still stored.
std::string RenderManager::finishCreatedSource(AVSource* created, const std::string& key,
                                               const std::string* configJson) {
    if (created == nullptr) {
        JWLogWarn("RenderManager: source %s could not be registered, dropped", key.c_str());
        return std::string();
    }
    if (configJson != nullptr) {
        created->setConfigJson(*configJson);
    }
    return created->key();
}

// A macro because it has to return from the method that uses it. The validity test comes first so
// that an invalid manager yields an empty string; a taken key is returned as it is, which lets the
// caller go on with the source already there.
#define ORVANE_CREATE_SOURCE_GUARD(key)  \
    if (!mValid) {                       \
        return std::string();            \
    }                                    \
    if (!canCreateSource(key)) {         \
        return key;                      \
    }

// Like the creators below, hands the constructor the key and this manager, where the source
// registers itself, followed by what describes the content. The types of those last arguments
// decide how the source is made.
std::string RenderManager::createAVFileSource(const std::string& path, const std::string& key,
                                              const std::string& configJson, double fps) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, path, fps), key, &configJson);
}

std::string RenderManager::createImageFileSource(const std::string& path, int width, int height,
                                                 const std::string& key) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, path, width, height), key, nullptr);
}

std::string RenderManager::createImageSequenceSource(const std::vector<std::string>& files, const std::string& key,
                                                     const std::string& configJson, double fps) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, files, fps), key, &configJson);
}

std::string RenderManager::createTextureSource(GLTexture texture, ColorFormat format, int width, int height,
                                               const std::string& key) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, texture, format, width, height), key,
                               nullptr);
}

std::string RenderManager::createSolidSource(const Color& color, int width, int height, const std::string& key,
                                             const std::string& configJson) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, color, width, height), key, &configJson);
}

std::string RenderManager::createVideoSequenceSource(const VideoSequenceData& data, const std::string& key,
                                                     VideoSequenceDelegate* delegate) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, data, delegate), key, nullptr);
}

// The arguments up to the file have the same types as in createAVFileSource; the bool in place of
// the double is what tells the two calls apart, so neither may be passed as another number type.
std::string RenderManager::createTextSource(const std::string& textFile, bool flag, const std::string& key,
                                            const std::string& configJson) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, textFile, flag), key, &configJson);
}

std::string RenderManager::createTextSource(TextSourceProvider* provider, const std::string& key,
                                            const std::string& configJson) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, provider), key, &configJson);
}

std::string RenderManager::createCustomVideoProviderSource(BaseVideoSourceProvider* provider, const std::string& key,
                                                           double fps) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, provider, fps), key, nullptr);
}

std::string RenderManager::createImageSourceFromMemory(const char* bytes, unsigned long length,
                                                       const std::string& key, const std::string& configJson) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, bytes, length), key, &configJson);
}

// The source refers to the composition without owning it; removeComp clears that link when the
// composition is deleted.
std::string RenderManager::createCompSource(RenderComp* comp, const std::string& key, const std::string& configJson) {
    ORVANE_CREATE_SOURCE_GUARD(key)
    return finishCreatedSource(makeRegistered<AVSource>(key, this, comp), key, &configJson);
}

#undef ORVANE_CREATE_SOURCE_GUARD

// ---- Other ----

FrameKeeper* RenderManager::frameKeeper() {
    if (mFrameKeeper == nullptr) {
        mFrameKeeper = std::make_shared<FrameKeeper>();
    }
    return mFrameKeeper.get();
}

// The member is replaced first, so that the render targets and the preloader are both given the
// new keeper. Passing null gives them a fresh one, made by sharedFrameKeeper().
void RenderManager::setFrameKeeper(std::shared_ptr<FrameKeeper> keeper) {
    mFrameKeeper = std::move(keeper);
    if (mFrameBufferManager != nullptr) {
        mFrameBufferManager->targetPool().setKeeper(sharedFrameKeeper());
    }
    if (mSourceManager != nullptr) {
        mSourceManager->setFrameKeeper(sharedFrameKeeper());
    }
}

PictureTextureCache* RenderManager::pictureTextures() {
    if (mPictureTextures == nullptr) {
        mPictureTextures = std::make_unique<PictureTextureCache>();
    }
    return mPictureTextures.get();
}

// Does nothing on a second call, on an invalid manager or with the source cache switched off. The
// rest of the class therefore tests mSourceManager for null before using it.
void RenderManager::createSourceManager() {
    if (!mValid || mSourceManager != nullptr || !mSettings.isSourceCacheEnabled()) {
        return;
    }
    mSourceManager = std::make_unique<SourceManager>(mSettings.getSourceCacheSize());
    // Still pictures are decoded when drawn, at the size they are drawn
    // (AVSource::updateImage), which a worker decoding ahead cannot know:
    // none is decoded ahead.
    mSourceManager->setStillPreloadBudget(0);
    // Comes after the budget is set, so that the limit already holds when the preloader takes up
    // this manager's sources.
    mSourceManager->loadFromManager(this);
}

// Unlike the source creators, a taken name gives an empty string and not the name, so a caller
// cannot mistake the existing composition for a new one.
std::string RenderManager::createPreComp(int width, int height, unsigned long durationFrames, double fps,
                                         std::string name) {
    if (!mValid) {
        return std::string();
    }
    if (comp(name) != nullptr) {
        JWLogWarn("RenderManager: composition name %s is taken, no new composition made", name.c_str());
        return std::string();
    }
    RenderComp* created = makeRegistered<RenderComp>(this, width, height, durationFrames, name);
    if (created == nullptr) {
        return std::string();
    }
    // The frame rate is not a constructor argument and has to be set before contentLoaded() closes
    // the setup.
    created->setFrameRate(fps);
    created->contentLoaded();
    return created->name();
}

std::string RenderManager::createDynamicSourceComp(int width, int height, int durationFrames, int fillType,
                                                   const std::string& name) {
    if (!mValid) {
        return std::string();
    }
    if (comp(name) != nullptr) {
        JWLogWarn("RenderManager: composition name %s is taken, no new composition made", name.c_str());
        return std::string();
    }
    auto* created = makeRegistered<DynamicSourceComp>(this, width, height, durationFrames, name);
    if (created == nullptr) {
        return std::string();
    }
    // The number is cast without a range check, so the caller must pass a value of
    // DynamicSourceFillType.
    created->setFillType(static_cast<DynamicSourceFillType>(fillType));
    created->setFrameRate(frameRate());
    created->contentLoaded();
    return created->name();
}

std::string RenderManager::createDynamicSourceComp(int width, int height, const TimeUnit& duration, int fillType,
                                                   const std::string& name) {
    // Converts to the manager's frame rate, which the composition will run at: 2 seconds at 30
    // frames per second become 60 frames. A negative duration is raised to 0 before the value is
    // narrowed to int.
    const long long frames = duration.convertFrameByFps(frameRate());
    return createDynamicSourceComp(width, height, static_cast<int>(std::max(0LL, frames)), fillType, name);
}

} // namespace Core
} // namespace Orvane
