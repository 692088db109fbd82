/*
 * Builds, copies and loads a composition, which is both a layer and an ordered list of layers, and
 * answers questions about it and the compositions nested in it. Layers enter through addLayer,
 * which reports to layerAdded, and each one leaving is reported to layerRemoved; those two keep
 * the camera list in step. Nested compositions hang off layers through their sources and may be
 * shared or form loops, so the walks over them remember what they have visited. The setters of
 * size, rate and background colour drop the remembered pictures, and releaseGLObjects does so
 * before the textures go.
 */
#include "composition/tree/RenderComp.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <rapidjson/document.h>

#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/layers/RenderAdjustmentLayer.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/layers/RenderNullLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/SourceTimeRequest.h"
#include "composition/tree/RenderManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLRenderDestination.h"
#include "template/Config.h"
#include "template/TemplateJson.h"
#include "template/TransformManager.h"
#include "template/VersionManager.h"

namespace Orvane {
namespace Core {

namespace {

// A frame at a rate; a rate of 0 (no usable rate) gives time 0 instead of
// NaN seconds.
TimeUnit frameAt(long long frame, double fps) {
    // The type of the first argument picks the TimeUnit constructor: an integer is a frame number,
    // a floating value is seconds.
    return fps > 0.0 ? TimeUnit(frame, fps) : TimeUnit(0.0, fps);
}

// The composition a layer with content renders through a composition source.
RenderComp* sourceCompOf(RenderLayer* layer) {
    // The type is a set of bits, and the AV bit has to be tested before the cast below is valid.
    if ((layer->layerType() & kLayerTypeAV) == 0) {
        return nullptr;
    }
    AVSource* source = static_cast<RenderAVLayer*>(layer)->layerSource();
    return source != nullptr && source->sourceType() == 3 ? source->sourceComp() : nullptr;
}

// Calls visit(layer) for the layers of `root` and of every composition
// reached from them through composition sources, each composition once, in
// depth-first order: a layer, then the layers of what it shows, then the
// next layer. Iterative, so that a long chain does not use up the stack.
template <typename Visit>
void walkLayersOnce(RenderComp* root, Visit visit) {
    // One composition on the current path: a copy of its layer pointers and the index of the next
    // to visit. A visit may therefore reorder the list, but must not delete layers still to come.
    struct Level {
        std::vector<RenderLayer*> layers;
        size_t next;
    };
    // The root counts as seen from the start, so a source that leads back to it does not walk it
    // again.
    std::unordered_set<const RenderComp*> seen{root};
    std::vector<Level> stack;
    stack.push_back(Level{root->layers(), 0});
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.layers.size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before anything is pushed: the push at the end of the loop may move
        // the levels in memory, after which `top` must not be used.
        RenderLayer* layer = top.layers[top.next++];
        visit(layer);
        RenderComp* nested = sourceCompOf(layer);
        if (nested != nullptr && seen.insert(nested).second) {
            stack.push_back(Level{nested->layers(), 0});
        }
    }
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // An empty prefix matches every text, which is why the callers turn it away first.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---- Construction ----

RenderComp::RenderComp(RenderComp* parent, std::string name, bool forceFlip, unsigned customOutput,
                       int customOutputFrameBuffer)
    : RenderAVLayer(parent), mCompType(kCompTypeMain), mName(std::move(name)), mTextures(2, 0u) {
    // The main composition's constructors make the flip pass and, unlike the ones below, do not
    // register the composition with a manager.
    mFlipPass =
        std::make_unique<FullScreenRenderPass>(this, forceFlip, customOutput, customOutputFrameBuffer);
    mFlipPassEnabled = true;
}

RenderComp::RenderComp(RenderComp* parent, bool forceFlip, int width, int height, unsigned long durationFrames,
                       std::string name, unsigned customOutput, int customOutputFrameBuffer)
    : RenderComp(parent, std::move(name), forceFlip, customOutput, customOutputFrameBuffer) {
    setCompSize(width, height);
    setCompDuration(durationFrames);
}

RenderComp::RenderComp(RenderComp* parent, std::string name)
    : RenderAVLayer(parent), mName(std::move(name)), mTextures(2, 0u) {
    if (RenderManager* owner = manager()) {
        owner->addComp(this);
    }
}

RenderComp::RenderComp(RenderComp* parent, int width, int height, unsigned long durationFrames, std::string name)
    : RenderComp(parent, std::move(name)) {
    setCompSize(width, height);
    setCompDuration(durationFrames);
}

// Copies the settings but not the identity: the copy gets a new name, starts at frame 0 and has an
// empty list, which is then filled with copies of the layers. GL objects are not carried over.
RenderComp::RenderComp(const RenderComp& other)
    : RenderAVLayer(other),
      LayerManager(),
      mCompType(other.mCompType),
      mFrameRate(other.mFrameRate),
      mName(Unique::GenerateID()),
      mBackgroundColor(other.mBackgroundColor),
      mCurrentTime(frameAt(0, other.mFrameRate)),
      mOrthoProjection(other.mOrthoProjection),
      mTextures(2, 0u),
      mOITBlend(other.mOITBlend),
      mFlipPassEnabled(other.mFlipPassEnabled) {
    if (RenderManager* owner = manager()) {
        owner->addComp(this);
    }
    setCompSize(other.width(false), other.height(false));
    setCompDuration(other.durationFrame());
    for (RenderLayer* layer : other.layers()) {
        RenderLayer* copy = copyLayer(layer, false);
        if (copy != nullptr) {
            // addLayer looks in the layer's parent composition first when it detaches a layer, so
            // the parent is set beforehand. The layerAdded it reaches is this class's own, even
            // for a derived object, as the constructor is still running.
            copy->setParentComp(this);
            addLayer(copy, false, kLayerGroupContent);
        }
    }
    contentLoaded();
}

// Duplicates a composition together with its sources. `idMap` leads from each old source ID to its
// new one and is shared by the whole recursive duplication. The sources come first, because the
// layer copies look their new IDs up in it: two layers showing "s1" cause one duplicate, and both
// copies are pointed at it.
RenderComp::RenderComp(RenderComp* other, std::map<std::string, std::string>& idMap)
    : RenderAVLayer(static_cast<RenderAVLayer*>(other)),
      LayerManager(),
      mCompType(other->mCompType),
      mFrameRate(other->mFrameRate),
      mName(Unique::GenerateID()),
      mBackgroundColor(other->mBackgroundColor),
      mCurrentTime(frameAt(0, other->mFrameRate)),
      mOrthoProjection(other->mOrthoProjection),
      mTextures(2, 0u),
      mOITBlend(other->mOITBlend),
      mFlipPassEnabled(other->mFlipPassEnabled) {
    RenderManager* owner = manager();
    if (owner != nullptr) {
        owner->addComp(this);
    }
    setCompSize(other->width(false), other->height(false));
    setCompDuration(other->durationFrame());

    const std::vector<RenderLayer*> sourceLayers = other->layers();
    // Each source is duplicated once for the whole duplication.
    for (RenderLayer* layer : sourceLayers) {
        // Without a manager there is nobody to make new sources, so none is duplicated here.
        if ((layer->layerType() & kLayerTypeAV) == 0 || owner == nullptr) {
            continue;
        }
        auto* avLayer = static_cast<RenderAVLayer*>(layer);
        const std::string key = avLayer->sourceID();
        AVSource* source = avLayer->layerSource();
        // An ID in the map was handled for an earlier layer, perhaps in another composition of the
        // same duplication.
        if (idMap.count(key) != 0 || source == nullptr) {
            continue;
        }
        std::string newKey;
        // A nested composition is duplicated first, with the same map, and then gets a composition
        // source of its own. Other sources are duplicated directly by key.
        if (source->sourceType() == 3 && source->sourceComp() != nullptr) {
            const std::string name = owner->duplicateCompWithReusedSource(source->sourceComp(), idMap);
            RenderComp* copy = owner->comp(name);
            if (copy != nullptr) {
                newKey = owner->createCompSource(copy, Unique::GenerateID(), "");
            }
        } else {
            newKey = owner->duplicateSource(key);
        }
        // The entry is written even when no duplicate could be made, so the next layer with this
        // source does not try again.
        idMap[key] = newKey;
    }

    for (RenderLayer* layer : sourceLayers) {
        RenderLayer* copy = copyLayer(layer, true);
        if (copy == nullptr) {
            continue;
        }
        copy->setParentComp(this);
        addLayer(copy, false, kLayerGroupContent);
        if ((copy->layerType() & kLayerTypeAV) != 0) {
            // Looked up by the original layer's source ID, since the map's keys are the old IDs.
            auto found = idMap.find(static_cast<RenderAVLayer*>(layer)->sourceID());
            if (found != idMap.end()) {
                static_cast<RenderAVLayer*>(copy)->setSourceID(found->second, true);
            }
        }
    }
    contentLoaded();
}

std::string RenderComp::writtenName() const {
    // substr throws when its start lies past the end, hence the clamp to the name's length.
    return mName.substr(std::min(mWrittenNameStart, mName.size()));
}

// deleteLayers is called here and not left to the base destructor, because it reports each removal
// to layerRemoved: during this body that is still this class's version, and the camera members it
// touches still exist.
RenderComp::~RenderComp() {
    releaseGLObjects(false);
    mDefaultCamera.reset();
    mActiveCamera = nullptr;
    mCameras.clear();
    // The layers go while the composition is still whole: their destructors
    // may still reach it.
    deleteLayers();
}

// Makes an empty layer that the caller owns until it is added to a list. The bits are tested in
// order and the first match wins, so a type with both the adjustment and AV bits gives an
// adjustment layer. Null when none of the four kinds is named, for instance when only the 3D bit
// is set.
RenderLayer* RenderComp::createLayerForType(long type) {
    if ((type & kLayerTypeNull) != 0) {
        return new RenderNullLayer(this);
    }
    if ((type & kLayerTypeAdjustment) != 0) {
        return new RenderAdjustmentLayer(this);
    }
    if ((type & kLayerTypeCamera) != 0) {
        auto* camera = new RenderCameraLayer(this);
        // Known as a camera before it is in the list; layerAdded finds it at the back and does not
        // enter it twice.
        mCameras.push_back(camera);
        return camera;
    }
    if ((type & kLayerTypeAV) != 0) {
        return new RenderAVLayer(this);
    }
    return nullptr;
}

RenderLayer* RenderComp::copyLayer(RenderLayer* layer, bool shareSource) {
    const long type = layer->layerType();
    // A camera layer is recognised by carrying both bits, so this test has to precede the null
    // one, which would otherwise copy it as a plain null layer.
    if ((type & kLayerTypeNull) != 0 && (type & kLayerTypeCamera) != 0) {
        auto* camera = new RenderCameraLayer(*static_cast<RenderCameraLayer*>(layer));
        mCameras.push_back(camera);
        return camera;
    }
    if ((type & kLayerTypeNull) != 0) {
        return new RenderNullLayer(*static_cast<RenderNullLayer*>(layer));
    }
    if ((type & kLayerTypeAdjustment) != 0) {
        return new RenderAdjustmentLayer(*static_cast<RenderAdjustmentLayer*>(layer));
    }
    if ((type & kLayerTypeAV) != 0) {
        auto* avLayer = static_cast<RenderAVLayer*>(layer);
        // The pointer and the reference select different constructors. The duplicating constructor
        // uses the pointer form and then sets the source ID itself.
        return shareSource ? new RenderAVLayer(avLayer) : new RenderAVLayer(*avLayer);
    }
    return nullptr;
}

// ---- JSON ----

void RenderComp::loadFromJson(const rapidjson::Value& value, Config* config) {
    if (!value.IsObject()) {
        return;
    }
    const std::string prefix = config != nullptr ? config->prefix() : std::string();
    // Remembers where the name begins behind the config's prefix, for use in warnings: with prefix
    // "t1_" the name "t1_main" is reported as "main", from index 3.
    if (!prefix.empty() && mName.compare(0, prefix.size(), prefix) == 0) {
        mWrittenNameStart = prefix.size();
    }
    auto member = value.FindMember("fps");
    if (member != value.MemberEnd()) {
        if (member->value.IsInt64()) {
            setFrameRate(static_cast<double>(member->value.GetInt64()));
        } else if (member->value.IsDouble()) {
            const double fps = member->value.GetDouble();
            // A number outside the range of a float, such as 1e300, leaves the rate as it was; NaN
            // fails both comparisons and is ignored too.
            if (fps >= -static_cast<double>(std::numeric_limits<float>::max()) &&
                fps <= static_cast<double>(std::numeric_limits<float>::max())) {
                setFrameRate(fps);
            }
        }
    }
    member = value.FindMember("duration");
    uint64_t frames = 0;
    // The duration is a count of frames, so it does not depend on the rate read above.
    if (member != value.MemberEnd() &&
        TemplateJson::getFrameCount(member->value, ("Composition " + mName).c_str(), frames)) {
        setCompDuration(static_cast<unsigned long>(frames));
    }
    member = value.FindMember("size");
    int width = 0;
    int height = 0;
    // Anything but exactly two whole numbers leaves the size unchanged.
    if (member != value.MemberEnd() && member->value.IsArray() && member->value.Size() == 2 &&
        Json::whole(member->value[0], width) && Json::whole(member->value[1], height)) {
        setCompSize(width, height);
    }
    // createLayerForType fills this again as the camera layers below are made.
    mCameras.clear();

    member = value.FindMember("layers");
    if (member == value.MemberEnd() || !member->value.IsArray()) {
        return;
    }
    RenderManager* owner = manager();
    // The version tested is that of the manager's config, not of the `config` argument. Without a
    // manager or its config this stays false and camera scales are kept as loaded.
    const bool oldCameraScale = owner != nullptr && owner->config() != nullptr &&
                                VersionManager::compareVersion(owner->config()->version(), "1.4.0", false) == -1;
    for (const rapidjson::Value& element : member->value.GetArray()) {
        if (!element.IsObject()) {
            JWLogWarn("RenderComp: a layer of %s is not an object, skipped", writtenName().c_str());
            continue;
        }
        auto typeMember = element.FindMember("type");
        long type = 0;
        if (typeMember == element.MemberEnd() || !Json::whole(typeMember->value, type)) {
            JWLogWarn("RenderComp: a layer of %s has no integer \"type\", skipped", writtenName().c_str());
            continue;
        }
        RenderLayer* layer = createLayerForType(type);
        if (layer == nullptr) {
            JWLogWarn("RenderComp: layer type 0x%lx of %s is not known, skipped", type, writtenName().c_str());
            continue;
        }
        // Only these two flags are taken from the file's type; the kind of layer was already
        // settled by the class chosen above.
        layer->setLayerType(type & (kLayerType3D | kLayerTypeCollapse), true);
        layer->loadFromJson(element, config);
        if ((type & kLayerTypeCamera) != 0 && oldCameraScale) {
            // This follows the layer's own loading, which could otherwise put the written scale
            // back.
            for (auto& entry : layer->transformManager().transforms()) {
                entry.second->setScale(Vec3(1.0f, 1.0f, 1.0f));
            }
        }
        // Each layer goes on top of those before it, so the order in the file is the drawing
        // order, bottom first.
        addLayer(layer, false, kLayerGroupContent);
    }
    // Layer ids are matched exactly ("Parent" is not "parent"): a parent
    // that names no layer leaves the layer unparented, which moves it.
    for (RenderLayer* layer : layers()) {
        // Checked once the whole array is in, because a layer may name a parent that comes later
        // in it. The link itself is left as it is.
        const std::string parent = layer->linkedLayerID();
        if (!parent.empty() && indexedLayer(parent) == nullptr) {
            JWLogWarn("RenderComp: layer %s of composition %s: \"parent\" \"%s\" names no layer of the composition; "
                      "the layer has no parent",
                      layer->layerID().c_str(), writtenName().c_str(), parent.c_str());
        }
    }
}

// ---- Size, duration, rate and time ----

void RenderComp::setCompSize(int width, int height) {
    // Pictures made at the old size must not be taken for current ones.
    forgetPictures();
    setWidth(width);
    setHeight(height);
    // The projection is built from the size read back through width(true) and height(true), not
    // from the arguments.
    const float w = static_cast<float>(this->width(true));
    const float h = static_cast<float>(this->height(true));
    // A size of 1920 x 1080 gives the bounds -960, 960, 540 and -540, which puts the origin at the
    // centre of the picture.
    mOrthoProjection.setOrtho(-w / 2.0f, w / 2.0f, h / 2.0f, -h / 2.0f, -1.0f, 100.0f);
}

void RenderComp::setCompDuration(unsigned long frames) {
    mDurationFrames = frames;
}

void RenderComp::setCompDuration(const TimeUnit& duration) {
    const long long frames = JwSeconds2Frames(duration.seconds(), frameRate(), true);
    // The count is stored unsigned, where a negative one would wrap round to a huge duration, so
    // it becomes 0.
    mDurationFrames = frames > 0 ? static_cast<uint64_t>(frames) : 0;
}

unsigned long RenderComp::durationFrame() const {
    return static_cast<unsigned long>(mDurationFrames);
}

double RenderComp::duration() const {
    // The rate may be the manager's, so the same frames can last longer or shorter: 300 frames are
    // 10 seconds at 30 and 12 seconds at 25.
    return static_cast<double>(mDurationFrames) / frameRate();
}

double RenderComp::frameRate() const {
    RenderManager* owner = const_cast<RenderComp*>(this)->manager();
    // A composition's own rate of 0 means that it follows the manager. The manager is itself a
    // composition, and asking it for its rate while it is the one being asked would recurse
    // without end.
    if (mFrameRate != 0.0 || owner == nullptr || owner == static_cast<const RenderComp*>(this)) {
        return mFrameRate;
    }
    return owner->frameRate();
}

void RenderComp::setFrameRate(double fps) {
    forgetPictures();
    mFrameRate = fps;
    // The moment in seconds is kept and restated at the new rate, here and for the layers below: a
    // layer starting at 2 seconds moves from frame 60 at 30 to frame 50 at 25.
    mCurrentTime = TimeUnit(mCurrentTime.seconds(), fps);
    for (RenderLayer* layer : layers()) {
        layer->setLayerStartTime(TimeUnit(layer->layerStartTime().seconds(), fps));
        layer->setLayerInPoint(TimeUnit(layer->layerInPoint().seconds(), fps));
        layer->setLayerDuration(TimeUnit(layer->layerDuration().seconds(), fps));
    }
}

TimeUnit RenderComp::currentLocalTime() {
    return mCurrentTime;
}

// Moves to `t`, or to the nearest end when it lies outside the composition, and answers whether it
// was inside. With 100 frames, frame 99 is accepted, while frame 100 stops at 99 and answers
// false.
bool RenderComp::setCurrentCompTime(const TimeUnit& t) {
    const double rate = frameRate();
    // Negative times are dealt with first, since the cast to unsigned below would turn a negative
    // frame into a very large one.
    if (t.seconds() < 0.0) {
        mCurrentTime = frameAt(0, rate);
        return false;
    }
    if (static_cast<unsigned long>(t.frame()) < durationFrame()) {
        mCurrentTime = TimeUnit(t.seconds(), rate);
        return true;
    }
    // A composition without frames stays at frame 0.
    const long long last = durationFrame() > 0 ? static_cast<long long>(durationFrame()) - 1 : 0;
    mCurrentTime = frameAt(last, rate);
    return false;
}

void RenderComp::setBackgroundColor(const Color& color) {
    forgetPictures();
    mBackgroundColor = color;
    // Compositions made without a flip pass, and those whose passes were released, have nothing to
    // pass the colour on to.
    if (mFlipPass != nullptr) {
        mFlipPass->setBackgroundColor(color);
    }
}

namespace {

// Fills two parallel lists: layers[i] is the first layer found that shows comps[i], so both must
// grow together. The search is depth first through ordinary nested compositions.
void digDynamicSources(RenderComp* comp, std::vector<DynamicSourceComp*>& comps, std::vector<RenderAVLayer*>& layers,
                       std::set<const RenderComp*>& visited) {
    // A composition reached twice (or through a loop) is searched once.
    if (!visited.insert(comp).second) {
        return;
    }
    for (RenderLayer* layer : comp->layers()) {
        RenderComp* inner = sourceCompOf(layer);
        if (inner == nullptr) {
            continue;
        }
        // A dynamic composition ends the search along its branch: what lies inside it is not
        // looked at.
        auto* source = dynamic_cast<DynamicSourceComp*>(inner);
        if (source == nullptr) {
            digDynamicSources(inner, comps, layers, visited);
            continue;
        }
        // Compared by name and not by address, so two compositions with the same name count as
        // one. Dynamic compositions never enter `visited`, which leaves this test to catch the
        // repeats.
        const bool known = std::any_of(comps.begin(), comps.end(), [source](const DynamicSourceComp* taken) {
            return taken->name() == source->name();
        });
        if (!known) {
            comps.push_back(source);
            layers.push_back(static_cast<RenderAVLayer*>(layer));
        }
    }
}

} // namespace

void RenderComp::digCompForDynamicSources(std::vector<DynamicSourceComp*>& comps,
                                          std::vector<RenderAVLayer*>& layers) {
    std::set<const RenderComp*> visited;
    digDynamicSources(this, comps, layers, visited);
}

bool RenderComp::isDynamic() const {
    return false;
}

// ---- State ----

bool RenderComp::isContentDirty() {
    // Each composition reached is asked once: a precomposition shown by
    // several layers (at every level of a tower of them) would otherwise be
    // asked once per path to it, and the paths grow as 2^levels.
    std::vector<RenderComp*> pending{this};
    // The order of asking does not matter, as the first dirty composition settles the answer;
    // nothing is marked clean here.
    std::unordered_set<const RenderComp*> seen{this};
    while (!pending.empty()) {
        RenderComp* comp = pending.back();
        pending.pop_back();
        if (comp->mContentDirty) {
            return true;
        }
        for (RenderLayer* layer : comp->layers()) {
            RenderComp* nested = sourceCompOf(layer);
            if (nested != nullptr && seen.insert(nested).second) {
                pending.push_back(nested);
            }
        }
    }
    return false;
}

// A picture is known by its time step and, for a collapsed owner only, by that layer. Owners that
// are not collapsed all give null, so they share one picture at the same time.
RenderComp::PictureKey RenderComp::pictureKey(const TimeUnit& time, const RenderAVLayer* owner) {
    const RenderAVLayer* collapsed = owner != nullptr && owner->isCollapse() ? owner : nullptr;
    return PictureKey(JwSecondsStep(time.seconds()), collapsed);
}

bool RenderComp::holdsPicture(const TimeUnit& time, const RenderAVLayer* owner) const {
    // The key keeps its last value after the picture is dropped, so the flag has to be tested with
    // it.
    return mPictureHeld && mPictureKey == pictureKey(time, owner);
}

// Drops what is tied to a layer, such as one about to go. The keys hold bare addresses, and a new
// layer at the same address could otherwise be given the old one's picture.
void RenderComp::forgetOwner(const RenderAVLayer* layer) {
    if (mCurrentOwner == layer) {
        setCurrentOwner(nullptr);
    }
    // Null is the owner part of every picture that is not collapsed; going on would throw all of
    // those away.
    if (layer == nullptr) {
        return;
    }
    if (mPictureKey.second == layer) {
        mPictureHeld = false;
    }
    for (auto it = mKeptPictures.begin(); it != mKeptPictures.end();) {
        // erase returns the entry after the removed one, so the loop stays valid while entries go.
        it = it->first.second == layer ? mKeptPictures.erase(it) : std::next(it);
    }
}

// Needed whenever something that all the pictures depend on changes: the size, the rate, the
// background colour or the GL objects.
void RenderComp::forgetPictures() {
    mPictureHeld = false;
    mKeptPictures.clear();
}

bool RenderComp::hasAnimation() const {
    for (RenderLayer* layer : layers()) {
        if (layer->hasAnimation()) {
            return true;
        }
    }
    return false;
}

// Both copying constructors call this last, when the list is complete; loadFromJson does not call
// it.
void RenderComp::contentLoaded() {
    for (RenderLayer* layer : layers()) {
        layer->contentLoaded();
    }
}

void RenderComp::layerAdded(RenderLayer* layer) {
    layer->setParentComp(this);
    // Cameras follow their layer between lists (see layerRemoved). One just
    // made here is already the last one known.
    if ((layer->layerType() & kLayerTypeCamera) != 0 && layer->isCamera() &&
        (mCameras.empty() || mCameras.back() != layer) &&
        std::find(mCameras.begin(), mCameras.end(), layer) == mCameras.end()) {
        // The cast relies on the isCamera() test above, not on the type bit alone.
        mCameras.push_back(static_cast<RenderCameraLayer*>(layer));
    }
    markContentDirty(true);
}

void RenderComp::layerRemoved(RenderLayer* layer) {
    // A camera that leaves the list may be deleted by its new owner; the
    // composition must not choose it any more.
    mCameras.erase(std::remove(mCameras.begin(), mCameras.end(), layer), mCameras.end());
    if (mActiveCamera == layer) {
        mActiveCamera = nullptr;
    }
    markContentDirty(true);
}

// Gives up the GL objects of the composition and its layers while keeping the layers themselves,
// so that it can be drawn again. The base class's part comes last, by its qualified name, which
// avoids calling this override again.
void RenderComp::unprepare() {
    releaseGLObjects(true);
    for (RenderLayer* layer : layers()) {
        layer->unprepare();
    }
    mDefaultCamera.reset();
    setCurrentOwner(nullptr);
    markContentDirty(true);
    RenderAVLayer::unprepare();
}

// With keepPasses the two passes stay as objects and only let go of their GL side, as unprepare
// needs; the destructor passes false and deletes them.
void RenderComp::releaseGLObjects(bool keepPasses) {
    // This comes first so that holdsPicture cannot answer true for a texture that is released
    // further down.
    forgetPictures();
    // The keeper lets go through members that go now.
    mHeldPicture.forget();
    mKeptFreePictures.forget();
    mDepthBuffer.reset();
    releaseCompTextures();
    mFreePictureTextures.clear();
    mFreeDepthBuffers.clear();
    mCompDestination.reset();
    mOITDestinations.clear();
    mOITDepthTextures.clear();
    mUsedDestinations.clear();
    mFreeDestinations.clear();
    mOcclusionQuery.reset();
    if (keepPasses) {
        if (mCopyPass != nullptr) {
            mCopyPass->unprepare();
        }
        if (mFlipPass != nullptr) {
            mFlipPass->unprepare();
        }
    } else {
        mCopyPass.reset();
        mFlipPass.reset();
    }
}

// ---- Queries ----

RenderLayer* RenderComp::getLayerByUIKey(const std::string& key) const {
    // An empty key would match a layer whose own key is empty.
    if (key.empty()) {
        return nullptr;
    }
    // Only this composition's own layers are searched, and the lowest match in drawing order is
    // returned.
    for (RenderLayer* layer : layers()) {
        if (layer->uiKey() == key) {
            return layer;
        }
    }
    return nullptr;
}

void RenderComp::digLayersByUIKey(const std::string& key, std::vector<RenderLayer*>& out) {
    if (key.empty()) {
        return;
    }
    // Matches are appended to `out` without clearing it. Layers of a composition shown several
    // times are reported once, because the walk enters each composition once.
    walkLayersOnce(this, [&](RenderLayer* layer) {
        if (layer->uiKey() == key) {
            out.push_back(layer);
        }
    });
}

void RenderComp::getLayersWithUIKeyStartWith(const std::string& prefix, std::vector<RenderLayer*>& out) const {
    if (prefix.empty()) {
        return;
    }
    // Unlike digLayersWithUIKeyStartWith, this does not look into nested compositions.
    for (RenderLayer* layer : layers()) {
        if (startsWith(layer->uiKey(), prefix)) {
            out.push_back(layer);
        }
    }
}

void RenderComp::digLayersWithUIKeyStartWith(const std::string& prefix, std::vector<RenderLayer*>& out) {
    if (prefix.empty()) {
        return;
    }
    walkLayersOnce(this, [&](RenderLayer* layer) {
        if (startsWith(layer->uiKey(), prefix)) {
            out.push_back(layer);
        }
    });
}

namespace {

// Distinct times one composition is walked at in one request. Beyond them
// the sources inside are not asked for more times (they are still drawn,
// only not read ahead there); only layers shown at ever different times
// through many levels of shared precompositions come near it.
constexpr int kMaxSourceTimesPerComp = 1024;

} // namespace

void RenderComp::generateSourceTime(const TimeUnit& time, std::map<std::string, std::vector<double>>& times) {
    SourceTimeRequest request;
    // A composition reached again at the same time (another path through a
    // shared precomposition) adds nothing new; one past the nesting limit is
    // drawn empty, so it needs nothing read ahead.
    if (request.depth() >= kMaxNesting || !request.firstVisit(this, time.seconds()) ||
        request.countTime(this) > kMaxSourceTimesPerComp) {
        // The tests above depend on their order: a repeated visit stops at firstVisit and does not
        // use up the allowance of 1024 times, so the first distinct time turned away is the
        // 1025th.
        return;
    }
    // Paired with leave() below. A return added between the two would leave the depth too high for
    // the rest of the walk.
    request.enter();
    for (RenderLayer* layer : layers()) {
        // Only layers that would show at this time are asked. A nested composition is reached
        // through its layer, which brings the walk back to this method.
        if (layer->enabled() && layer->visibleAt(time) && layer->layerHasContent() &&
            (layer->layerType() & kLayerTypeAV) != 0) {
            static_cast<RenderAVLayer*>(layer)->generateSourceTime(time, times);
        }
    }
    request.leave();
}

namespace {

// The exact fields of a range, to know a walk or a record met before.
using RangeKey = std::tuple<double, double, double, double, double, bool, float>;

// Values are compared exactly, without a tolerance: two ranges that differ by a rounding error
// count as different, which costs a second walk or record but loses nothing.
RangeKey rangeKey(const TimeData& range) {
    return RangeKey(range.inPoint, range.outPoint, range.sourceOffset, range.clipStart, range.clipEnd, range.loop,
                    range.volume);
}

} // namespace

// What one request has done so far, handed by reference through all its nested calls and gone when
// the request ends.
struct RenderComp::RangePass {
    // Each composition walked once per window, each range recorded once.
    std::set<std::pair<const RenderComp*, RangeKey>> walked;
    // Windows walked for each composition, starting from 0 and limited by kMaxSourceTimesPerComp.
    std::unordered_map<const RenderComp*, int> windowsPerComp;
    // Source key and range together, so two layers that use a source over the same range leave one
    // record.
    std::set<std::pair<std::string, RangeKey>> recorded;
};

void RenderComp::sourceTimeRange(std::map<std::string, std::vector<TimeData>>& ranges, TimeData window) {
    RangePass pass;
    // The depth counts this composition as 1, so kMaxNesting levels are walked in all.
    sourceTimeRange(ranges, window, pass, 1);
}

void RenderComp::sourceTimeRange(std::map<std::string, std::vector<TimeData>>& ranges, const TimeData& window,
                                 RangePass& pass, int depth) {
    // A precomposition shown by several layers over the same span is walked
    // once (paths to it grow as 2^levels in a tower of shared ones); one
    // past the nesting limit is drawn empty and uses nothing.
    const TimeData span(window.inPoint, window.outPoint, window.sourceOffset);
    // Only the in point, out point and offset affect the walk, so `span` leaves out the window's
    // clip, loop and volume; including them would walk the same span again for nothing.
    if (depth > kMaxNesting || !pass.walked.emplace(this, rangeKey(span)).second ||
        ++pass.windowsPerComp[this] > kMaxSourceTimesPerComp) {
        return;
    }
    for (RenderLayer* layer : layers()) {
        if ((layer->layerType() & kLayerTypeAV) == 0) {
            continue;
        }
        auto* avLayer = static_cast<RenderAVLayer*>(layer);
        const double start = layer->layerStartTime().seconds();
        const double in = layer->layerInPoint().seconds();
        const double length = layer->layerDuration().seconds();
        // Turns a time inside this composition into the outermost time scale: the offset is the
        // local time at the window's in point. A window of 10 to 20 with offset 2 gives a shift of
        // 8.
        const double shift = window.inPoint - window.sourceOffset;
        const double from = std::max(in + shift, window.inPoint);
        const double to = std::min(in + length + shift, window.outPoint);
        // The last value is how far into the source the range begins. With that shift of 8, a
        // layer with start 3, in point 4 and length 5 covers 12 to 17 and begins 12 - (3 + 8) = 1
        // second into its source.
        TimeData record(from, to, from - (start + shift));

        AVSource* source = avLayer->layerSource();
        // Layers outside the window give a negative length and are dropped, as are slivers of up
        // to 0.01 second. Written as a negation, the test drops NaN as well.
        if (source == nullptr || !(to - from > 0.01)) {
            continue;
        }
        const JwReplaceableAssetInfo attribute = *source->sourceExtraAttribute();
        record.clipStart = attribute.clipStart;
        record.clipEnd = attribute.clipEnd;
        record.loop = attribute.loopEnabled();
        // A time-remapped or stretched layer does not play its source at normal speed, and its
        // record gets volume 0.
        const bool plain = layer->getTimeRemapper() == nullptr && JwSecondsEqual(layer->stretch(), 1.0, true);
        record.volume = plain ? attribute.volume : 0.0f;
        if (pass.recorded.emplace(source->key(), rangeKey(record)).second) {
            ranges[source->key()].push_back(record);
        }
        // The record becomes the nested composition's window, its offset being the local time
        // there. This runs even when the record was a repeat, as `walked` stops repeated walks.
        // The volume is not carried down: each nested layer reports its own.
        if (source->sourceType() == 3 && source->sourceComp() != nullptr) {
            source->sourceComp()->sourceTimeRange(ranges, record, pass, depth + 1);
        }
    }
}

} // namespace Core
} // namespace Orvane
