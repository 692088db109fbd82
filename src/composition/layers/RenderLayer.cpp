/*
 * Implements what layers of different kinds share: reading their template keys, running their
 * effect chain, and finding the layer whose transform they hang from. Loading stores parent and
 * collapse links as ids; they are resolved on first use and kept until a process-wide link counter
 * moves. Drawing passes a texture from effect to effect and, where an effect enlarges the layer,
 * shifts the local matrices to match. Those shifts stay in the layer between frames, so the next
 * run has to take them back before it starts. Code that changes links, kind bits or local matrices
 * has to raise the matching counter, or other layers go on using outdated pointers and world
 * matrices.
 */
#include "composition/layers/RenderLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <rapidjson/document.h>

#include "composition/animation/TimeRemapper.h"
#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "gpu/Driver.h"
#include "template/Config.h"
#include "template/TemplateDataFiles.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Frame 0 at a rate; built from seconds so that a rate of 0 gives no NaN.
TimeUnit zeroTimeAt(const RenderComp* comp) {
    return comp != nullptr ? TimeUnit(0.0, comp->frameRate()) : TimeUnit();
}

// Stops at the first value that is no whole number, with out partly filled by then; the callers
// use the frames only when this returns true. The caller makes sure that range and out hold at
// least count entries.
bool readIntegerFrames(const rapidjson::Value& range, rapidjson::SizeType count, long long* out) {
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        int64_t frame = 0;
        if (!Json::whole(range[i], frame)) {
            return false;
        }
        out[i] = frame;
    }
    return true;
}

// The JSON kinds a layer key takes, as bits.
enum LayerKeyKind : unsigned {
    kKeyString = 1u << 0,
    kKeyBool = 1u << 1,
    kKeyNumber = 1u << 2,
    kKeyInteger = 1u << 3,
    kKeyArray = 1u << 4,
    kKeyObject = 1u << 5,
};

// Every key a layer of any kind reads, with what it takes. A value of
// another kind is not read at all, so it is named once: an author who
// wrote, say, an inline array of per-frame transforms otherwise gets a
// layer without a transform and no word why.
struct LayerKey {
    const char* name;
    // Bits of LayerKeyKind; a value passes when it shares at least one of them.
    unsigned kinds;
    const char* takes;
};

constexpr LayerKey kLayerKeys[] = {
    {"uuid", kKeyString, "a string"},
    {"ui_key", kKeyString, "a string"},
    {"ui_extra", kKeyString, "a string"},
    {"parent", kKeyString, "a layer's uuid"},
    {"enabled", kKeyBool, "true or false"},
    {"stretch", kKeyNumber, "a number"},
    {"resample", kKeyInteger, "an integer"},
    {"range", kKeyArray, "an array of frames"},
    {"transform", kKeyObject | kKeyString, "an object, or the name of a file under datas/"},
    {"remap", kKeyString | kKeyNumber, "the name of a file under datas/, or a number"},
    {"local", kKeyArray, "an array of 16 numbers"},
    {"anchor_offset", kKeyArray, "an array of numbers"},
    {"effects", kKeyArray, "an array of effect objects"},
    {"source", kKeyString, "an asset's key"},
    {"blend", kKeyInteger, "an integer, 0 to 28"},
    {"matte", kKeyInteger, "an integer, 0 to 4"},
    {"mask", kKeyArray | kKeyString, "an array of per-frame shapes, or the name of a file under datas/"},
    {"layerStyles", kKeyArray, "an array of style objects"},
};

unsigned kindsOf(const rapidjson::Value& value) {
    if (value.IsString()) return kKeyString;
    if (value.IsBool()) return kKeyBool;
    if (value.IsArray()) return kKeyArray;
    if (value.IsObject()) return kKeyObject;
    if (value.IsNumber()) {
        int64_t whole = 0;
        // A whole number carries both bits, so it fits keys that take a number and keys that take
        // an integer. 2.5 carries just the number bit and is refused for "blend" but accepted for
        // "stretch".
        return kKeyNumber | (Json::whole(value, whole) ? kKeyInteger : 0u);
    }
    // No bit matches, so a known key set to null is warned about like any other wrong kind.
    return 0u; // null
}

// One warning for each known key whose value is of a kind it does not take.
void warnWrongKinds(const rapidjson::Value& layer, const std::string& layerID) {
    for (const LayerKey& key : kLayerKeys) {
        auto member = layer.FindMember(key.name);
        if (member == layer.MemberEnd() || (kindsOf(member->value) & key.kinds) != 0) {
            continue;
        }
        JWLogWarn("RenderLayer: layer %s: \"%s\" is %s, not %s; ignored", layerID.c_str(), key.name,
                  jsonKindName(member->value), key.takes);
    }
}

// One line for a transform whose opacity "t" lay outside 0..1 (an opacity
// of 50 written for 50 % would blow the layer's colours out).
void warnHeldOpacity(const TransformManager& transforms, const std::string& layerID) {
    const TransformManager::HeldOpacity& held = transforms.heldOpacity();
    if (held.entries == 0) {
        return;
    }
    // The first held value is printed and the rest are counted: 3 entries starting with 50 give
    // "50 held to 1 (and in 2 more entries)".
    const std::string more =
        held.entries > 1 ? " (and in " + std::to_string(held.entries - 1) + " more entries)" : std::string();
    JWLogWarn("RenderLayer: layer %s: opacity \"t\" %g held to %g%s; opacity runs from 0 to 1", layerID.c_str(),
              held.first, held.first < 0.0 ? 0.0 : 1.0, more.c_str());
}

// One line for each transform member of a form it does not take ("p"
// written as a string, "s" as one number): the layer keeps its default.
void warnSkippedTransformKeys(const TransformManager& transforms, const std::string& layerID) {
    for (const TransformManager::SkippedKey& skipped : transforms.skippedKeys()) {
        const char* takes = skipped.key == 'r'   ? "a number of degrees or [x, y, z]"
                            : skipped.key == 't' ? "a number from 0 to 1"
                                                 : "[x, y] or [x, y, z] of numbers";
        const std::string more = skipped.entries > 1
                                     ? " (and in " + std::to_string(skipped.entries - 1) + " more entries)"
                                     : std::string();
        JWLogWarn("RenderLayer: layer %s: transform \"%c\" is %s, not %s; ignored%s", layerID.c_str(),
                  skipped.key, skipped.first.c_str(), takes, more.c_str());
    }
}

} // namespace

// The generated id stands until loadLayerID finds a "uuid", so a layer built in code can be told
// apart as well. Start, in point and duration begin at zero in the parent's frame rate.
RenderLayer::RenderLayer(RenderComp* parent, long layerType, bool useNewDestination)
    : RenderPass(parent, useNewDestination, 0, 0),
      mLayerID("add_new_layer_" + Unique::getUniqueCounter()),
      mStartTime(zeroTimeAt(parent)),
      mInPoint(zeroTimeAt(parent)),
      mDuration(zeroTimeAt(parent)),
      mParentComp(parent),
      mLayerType(layerType) {}

// The copy keeps the id and the composition of the original, but not its resolved links: those
// start out empty and are looked up when first needed. Time remapper and effects are duplicated,
// so neither layer depends on the other's lifetime.
RenderLayer::RenderLayer(const RenderLayer& other)
    : RenderPass(other), RenderPassParent(other), mLayerID(other.mLayerID), mUIKey(other.mUIKey),
      mExtraData(other.mExtraData), mStartTime(other.mStartTime), mInPoint(other.mInPoint),
      mDuration(other.mDuration), mEnabled(other.mEnabled),
      // A copy plays like the original: duplicated compositions (and the
      // segments of dynamic templates built from them) keep stretch and
      // remapping.
      mStretch(other.mStretch),
      mTimeRemapper(other.mTimeRemapper != nullptr ? std::make_unique<TimeRemapper>(*other.mTimeRemapper)
                                                   : nullptr),
      mLinkedLayerID(other.mLinkedLayerID), mCollapseCompName(other.mCollapseCompName),
      mCollapseCompLayerID(other.mCollapseCompLayerID), mParentComp(other.mParentComp),
      mLayerType(other.mLayerType), mResampleMode(other.mResampleMode), mIsCamera(other.mIsCamera),
      // The template's "local" matrix stays; the size record goes along so
      // that the copy's next effect chain takes back the shift it carries.
      mLocalTransform(other.mLocalTransform), mLocalAETransform(other.mLocalAETransform),
      mSizeExtendData(other.mSizeExtendData), mTransformManager(other.mTransformManager) {
    for (const auto& effect : other.mEffects) {
        // The clone is bound to this layer, not to the original. An effect that yields no clone is
        // left out of the copy.
        RenderEffect* clone = RenderEffectManager::cloneEffect(effect.get(), this);
        if (clone != nullptr) {
            mEffects.emplace_back(clone);
        }
    }
}

RenderLayer::~RenderLayer() {
    // Links resolved to this layer are looked up again.
    linksChanged();
}

// ---- Render-pass operations ----

void RenderLayer::drawSelf(GLTexture source, const TimeUnit& time) {
    // Nothing is drawn without a valid effect; getOutputTexture then falls back to the texture of
    // the render pass.
    if (numValidEffects() == 0) {
        return;
    }
    Driver::GL()->glDisable(GL_DEPTH_TEST);

    if (isCollapse() || isAdjustmentLayer()) {
        // Collapsed and adjustment layers run their effects at composition size.
        const int ownWidth = RenderPass::width(false);
        const int ownHeight = RenderPass::height(false);
        const Vec2i compSize(static_cast<int>(compWidth()), static_cast<int>(compHeight()));
        // The composition's size holds just while the effects run. Layer size and size record both
        // go back to the layer's own size below, so no growth is carried into the next frame and
        // the local matrices need no shift.
        setWidth(compSize.x);
        setHeight(compSize.y);
        mSizeExtendData.reset(compSize);
        mSizeExtendData.setSourceSize(compSize);

        RenderEffect* previous = nullptr;
        for (const auto& effect : mEffects) {
            if (!effect->isValid()) {
                continue;
            }
            // The first valid effect reads the passed source, each later one the output of the
            // valid effect before it.
            effect->draw(previous == nullptr ? source : previous->getOutputTexture(), time);
            previous = effect.get();
        }

        setWidth(ownWidth);
        setHeight(ownHeight);
        const Vec2i ownSize(ownWidth, ownHeight);
        mSizeExtendData.reset(ownSize);
        mSizeExtendData.setSourceSize(ownSize);
        return;
    }

    // Take back the shifts of the last frame that ran the chain.
    shiftLocalTransforms(mSizeExtendData.mOffset);
    // This must follow the shift above, which needs the offset that the last run left in the
    // record.
    mSizeExtendData.resetToSourceSize();
    setWidth(mSizeExtendData.mSourceSize.x);
    setHeight(mSizeExtendData.mSourceSize.y);

    RenderEffect* previous = nullptr;
    for (const auto& effect : mEffects) {
        if (!effect->isValid()) {
            continue;
        }
        // Cleared for each effect, so that the shift below covers the growth of this effect alone
        // and not that of earlier ones again.
        mSizeExtendData.mStepOffset = Vec2();
        // Here the chain starts from the layer's own texture; the source argument serves just the
        // branch above.
        effect->draw(previous == nullptr ? getSourceTexture() : previous->getOutputTexture(), time);
        previous = effect.get();
        // An effect that changed the size also moved the content inside the texture. With a step
        // offset of (10, 10) the matrices move by (-10, -10), which keeps the picture in its
        // place.
        if (mSizeExtendData.mLastSize != mSizeExtendData.mSize) {
            shiftLocalTransforms(Vec2() - mSizeExtendData.mStepOffset);
            mSizeExtendData.mLastSize = mSizeExtendData.mSize;
        }
    }
    setWidth(mSizeExtendData.mSize.x);
    setHeight(mSizeExtendData.mSize.y);
}

void RenderLayer::shiftLocalTransforms(const Vec2& offset) {
    // Kept for the comparison below: even a zero offset rebuilds mLocalTransform from
    // mLocalAETransform, and the result can differ from what was there.
    const Mat4 before = mLocalTransform;
    mLocalAETransform.translate(offset.x, offset.y, 0.0f);
    mLocalTransform = TransformManager::ConvertCoordinateFrom2DTo3D(mLocalAETransform, 0.0f, 0.0f);
    // The kept world matrices of the layers hanging from this one are made
    // from the local matrices.
    if (offset.x != 0.0f || offset.y != 0.0f || !(mLocalTransform == before)) {
        worldInputsChanged();
    }
}

void RenderLayer::contentLoaded() {
    for (const auto& effect : mEffects) {
        effect->contentLoaded();
    }
}

void RenderLayer::unprepare() {
    mTransformManager.unprepare();
    for (const auto& effect : mEffects) {
        effect->unprepare();
    }
    RenderPass::unprepare();
}

void RenderLayer::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    const Vec2i& sourceSize = mSizeExtendData.mSourceSize;
    // The last run of the chain may have left the layer at its enlarged size, so a layer with
    // effects starts each frame from the source size again. A source size below 1 means none is
    // known yet, and the current size stays.
    if (!mEffects.empty()) {
        if (sourceSize.x >= 1 && sourceSize.y >= 1) {
            setWidth(sourceSize.x);
            setHeight(sourceSize.y);
        }
    } else if (!sourceSize.isZero() && mSizeExtendData.mSize.isZero()) {
        // Without effects drawSelf never fills the record, so its size is taken from the source
        // here once.
        mSizeExtendData.resetToSourceSize();
    }
}

void RenderLayer::loadLayerID(const rapidjson::Value& value) {
    auto member = value.FindMember("uuid");
    if (member != value.MemberEnd() && member->value.IsString()) {
        mLayerID = member->value.GetString();
        // Other layers find this one by its id, so links resolved under the old id no longer
        // count.
        linksChanged();
    }
}

void RenderLayer::loadFromJson(const rapidjson::Value& value, Config* config) {
    if (!value.IsObject()) {
        return;
    }
    // The id is read first so that the warnings below name the layer as the author knows it.
    loadLayerID(value);
    warnWrongKinds(value, mLayerID);

    Vec3 anchorOffset;
    auto member = value.FindMember("anchor_offset");
    if (member != value.MemberEnd() && member->value.IsArray()) {
        const rapidjson::Value& a = member->value;
        float components[3] = {0.0f, 0.0f, 0.0f};
        // Missing components and those that are no numbers stay 0: [5] gives (5, 0, 0). Values
        // after the third are ignored.
        for (rapidjson::SizeType i = 0; i < a.Size() && i < 3; ++i) {
            if (a[i].IsNumber()) {
                components[i] = static_cast<float>(a[i].GetDouble());
            }
        }
        anchorOffset = Vec3(components[0], components[1], components[2]);
        // Set before "transform" is loaded further down; the same offset is handed to
        // removeAnchorOffsetFrameData at the end.
        mTransformManager.setAnchorOffset(anchorOffset);
    }

    member = value.FindMember("ui_key");
    if (member != value.MemberEnd() && member->value.IsString()) {
        mUIKey = member->value.GetString();
    }
    member = value.FindMember("ui_extra");
    if (member != value.MemberEnd() && member->value.IsString()) {
        mExtraData = member->value.GetString();
    }
    member = value.FindMember("resample");
    int resample = 0;
    if (member != value.MemberEnd() && Json::whole(member->value, resample)) {
        mResampleMode = static_cast<LayerResampleMode>(resample);
    }
    member = value.FindMember("parent");
    if (member != value.MemberEnd() && member->value.IsString()) {
        // Just the id is stored, so the parent may come later in the template than its child.
        setLinkedLayerID(member->value.GetString());
    }
    member = value.FindMember("enabled");
    if (member != value.MemberEnd() && member->value.IsBool()) {
        mEnabled = member->value.GetBool();
    }
    member = value.FindMember("stretch");
    if (member != value.MemberEnd() && member->value.IsNumber()) {
        mStretch = member->value.GetDouble();
        // Such a layer is never visible; said, since nothing else tells why.
        if (std::fabs(static_cast<float>(mStretch)) <= 1e-6f) {
            JWLogWarn("RenderLayer: layer %s: \"stretch\" %s hides the layer (1 plays it at its own speed, a "
                      "negative stretch backwards)",
                      mLayerID.c_str(), TemplateJson::shortText(member->value).c_str());
        }
    }

    member = value.FindMember("range");
    if (member != value.MemberEnd() && member->value.IsArray() && mParentComp != nullptr) {
        const rapidjson::Value& range = member->value;
        double rate = mParentComp->frameRate();
        long long frames[3] = {0, 0, 0};
        // The short form has no separate in point: [10, 50] starts the layer at frame 10, shows it
        // from there and lasts 50 frames.
        if (range.Size() == 2) {
            // The times are set after both frames have been read, so a bad entry leaves the
            // earlier times whole.
            if (readIntegerFrames(range, 2, frames)) {
                if (rate == 0.0 && manager() != nullptr) {
                    rate = manager()->frameRate();
                }
                mStartTime.set(frames[0], rate);
                mInPoint.set(frames[0], rate);
                mDuration.set(frames[1], rate);
            } else {
                JWLogWarn("RenderLayer: \"range\" of layer %s holds no integer frames, ignored", mLayerID.c_str());
            }
        } else if (range.Size() >= 3) {
            // The long form is start, in point, duration: [0, 10, 50] starts the content at frame
            // 0 and shows it from frame 10 for 50 frames.
            if (readIntegerFrames(range, 3, frames)) {
                // The composition's rate wins. When it is 0, a fourth value gives the rate, and
                // the manager's rate is the last resort.
                if (rate == 0.0 && range.Size() == 4 && range[3].IsNumber()) {
                    rate = range[3].IsInt64() ? static_cast<double>(range[3].GetInt64()) : range[3].GetDouble();
                }
                if (rate == 0.0 && manager() != nullptr) {
                    rate = manager()->frameRate();
                }
                mStartTime.set(frames[0], rate);
                mInPoint.set(frames[1], rate);
                mDuration.set(frames[2], rate);
            } else {
                JWLogWarn("RenderLayer: \"range\" of layer %s holds no integer frames, ignored", mLayerID.c_str());
            }
        } else {
            JWLogWarn("RenderLayer: \"range\" of layer %s has %u values, ignored", mLayerID.c_str(),
                      static_cast<unsigned>(range.Size()));
        }
    }

    member = value.FindMember("transform");
    if (member != value.MemberEnd()) {
        if (member->value.IsObject()) {
            mTransformManager.load(member->value, nullptr);
        } else if (member->value.IsString() && config != nullptr) {
            const std::string path = config->dataFile(member->value.GetString());
            if (!path.empty()) {
                mTransformManager.load(path, nullptr);
            }
        }
    }

    warnHeldOpacity(mTransformManager, mLayerID);
    warnSkippedTransformKeys(mTransformManager, mLayerID);

    member = value.FindMember("remap");
    if (member != value.MemberEnd() && mParentComp != nullptr) {
        if (member->value.IsString() && config != nullptr) {
            const std::string path = config->dataFile(member->value.GetString());
            rapidjson::Document root;
            bool readable = false;
            if (!path.empty()) {
                // Without recursion and held to the template nesting limit.
                readable = readTemplateDataFile(path, root).empty() && root.IsObject();
            }
            if (readable) {
                // The remapper is replaced once the file has been read as an object; an unreadable
                // file leaves the present one alone.
                mTimeRemapper = std::make_unique<TimeRemapper>(mParentComp->frameRate());
                mTimeRemapper->updateAnimationData(root, this);
            } else {
                JWLogWarn("RenderLayer: remap data \"%s\" of layer %s is not readable, no remapping",
                          member->value.GetString(), mLayerID.c_str());
            }
        } else if (member->value.IsNumber()) {
            mTimeRemapper = std::make_unique<TimeRemapper>(mParentComp->frameRate());
            mTimeRemapper->updateAnimationData(std::vector<double>{member->value.GetDouble()}, 0);
        }
    }

    member = value.FindMember("local");
    if (member != value.MemberEnd() && member->value.IsArray() && member->value.Size() == 16) {
        const rapidjson::Value& a = member->value;
        float m[16];
        bool numbers = true;
        for (rapidjson::SizeType i = 0; i < 16; ++i) {
            // Once one entry is no number the flag stays false, so the matrix is taken whole or
            // not at all.
            numbers = numbers && a[i].IsNumber();
            m[i] = numbers ? static_cast<float>(a[i].GetDouble()) : 0.0f;
        }
        if (numbers) {
            setLayerLocalAETransform(Mat4(m, true));
        }
    }

    member = value.FindMember("effects");
    if (member != value.MemberEnd() && member->value.IsArray()) {
        for (const rapidjson::Value& element : member->value.GetArray()) {
            const rapidjson::Value* name = Json::member(element, "name");
            if (name == nullptr || !name->IsString()) {
                JWLogWarn("RenderLayer: layer %s: an \"effects\" entry is not an object with a \"name\" string; "
                          "skipped",
                          mLayerID.c_str());
                continue;
            }
            RenderEffect* effect = RenderEffectManager::createEffect(name->GetString(), this);
            if (effect == nullptr) {
                JWLogWarn("RenderLayer: layer %s: effect \"%s\" matches no effect of the engine; skipped",
                          mLayerID.c_str(), name->GetString());
                continue;
            }
            // The effect reads its keys before it joins the layer. From addEffect on the layer
            // owns it, and the order in the array is the order in which the effects run.
            effect->loadFromJson(element, config);
            addEffect(effect);
        }
    }

    // Comes after the transform is loaded, as it works on the frame data held by then. Without the
    // key the offset is zero.
    mTransformManager.removeAnchorOffsetFrameData(anchorOffset);
}

int RenderLayer::width(bool scaled) const {
    return RenderPass::width(scaled);
}

int RenderLayer::height(bool scaled) const {
    return RenderPass::height(scaled);
}

// The last valid effect holds the finished picture. The test has to be the one drawSelf uses, or
// this could return the texture of an effect that was not run.
GLTexture RenderLayer::getOutputTexture() {
    for (auto it = mEffects.rbegin(); it != mEffects.rend(); ++it) {
        if ((*it)->isValid()) {
            return (*it)->getOutputTexture();
        }
    }
    return RenderPass::getOutputTexture();
}

bool RenderLayer::hasAnimation() const {
    for (const auto& effect : mEffects) {
        if (effect->hasAnimation()) {
            return true;
        }
    }
    // A single transform entry is a still pose; from two entries on the layer counts as animated.
    return mTransformManager.transforms().size() > 1;
}

int RenderLayer::convertByResolutionRatio(int value) const {
    // The cast is needed because manager() is not const; it reads mParentComp and changes nothing
    // in the layer.
    RenderManager* m = const_cast<RenderLayer*>(this)->manager();
    return m != nullptr ? m->getRenderSettings().convertByResolutionRatio(value) : value;
}

void RenderLayer::outputSize(int& width, int& height) {
    RenderManager* m = manager();
    width = m != nullptr ? m->width(true) : 0;
    height = m != nullptr ? m->height(true) : 0;
}

// ---- Layer operations ----

bool RenderLayer::layerHasContent() const {
    return (mLayerType & kLayerTypeNull) == 0;
}

void RenderLayer::preparePropertyForFrame(const TimeUnit&) {}

GLFrameBufferManager* RenderLayer::frameBufferManager() {
    return mParentComp != nullptr ? mParentComp->frameBufferManager() : nullptr;
}

void RenderLayer::setParentComp(RenderComp* comp) {
    if (comp != mParentComp) {
        // The parent id is looked up in the layer's own composition, so the same id can mean
        // another layer after the move.
        linksChanged();
    }
    mParentComp = comp;
    setParent(comp);
    if (comp != nullptr) {
        comp->markContentDirty(true);
    }
}

RenderManager* RenderLayer::manager() {
    return mParentComp != nullptr ? mParentComp->manager() : nullptr;
}

void RenderLayer::setLayerType(long bits, bool add) {
    // With add the bits join those already set; without it they replace the whole type.
    const int64_t type = add ? (mLayerType | bits) : bits;
    if (type != mLayerType) {
        mLayerType = type;
        // Raised just on a real change, so that setting the same kind again leaves the kept world
        // matrices valid.
        worldInputsChanged();
    }
}

void RenderLayer::setEnabled(bool enabled) {
    mEnabled = enabled;
    markParentContentDirty();
}

void RenderLayer::markParentContentDirty() {
    if (mParentComp != nullptr) {
        mParentComp->markContentDirty(true);
    }
}

void RenderLayer::setLinkedLayerID(const std::string& id) {
    if (id != mLinkedLayerID) {
        mLinkedLayerID = id;
        linksChanged();
    }
}

void RenderLayer::setCollapseID(const std::string& compName, const std::string& layerID) {
    if (compName != mCollapseCompName || layerID != mCollapseCompLayerID) {
        mCollapseCompName = compName;
        mCollapseCompLayerID = layerID;
        linksChanged();
    }
}

bool RenderLayer::shouldCollapse() const {
    return isCollapse() && !mEffects.empty();
}

// ---- Links ----

namespace {

// Raised by any change that can move a link (see linksChanged); starts at 1
// so that a layer's zero generation is never current.
std::atomic<uint64_t> gLinkGeneration{1};
// Raised by any change of a layer's local matrices or kind bits.
std::atomic<uint64_t> gWorldInputs{0};

} // namespace

// The counter is shared by the layers of all compositions: one change makes each of them look up
// its links again at its next use. This costs some needless lookups but spares tracking who points
// to whom.
void RenderLayer::linksChanged() {
    gLinkGeneration.fetch_add(1, std::memory_order_relaxed);
}

uint64_t RenderLayer::linkGeneration() {
    return gLinkGeneration.load(std::memory_order_relaxed);
}

void RenderLayer::worldInputsChanged() {
    gWorldInputs.fetch_add(1, std::memory_order_relaxed);
}

uint64_t RenderLayer::worldRevision() {
    // Each counter only grows, so the sum changes whenever one of them does.
    return TransformManager::revision() + linkGeneration() + gWorldInputs.load(std::memory_order_relaxed);
}

// The stored pointers are not owned and may be used only while their generation is current. The
// destructor raises the counter, so a pointer to a deleted layer is looked up again before use.
// Code that reads mLinks.linked or mLinks.collapse has to call this first.
void RenderLayer::resolveStoredLinks() {
    const uint64_t generation = linkGeneration();
    if (mLinks.generation == generation) {
        return;
    }
    // The transform parent is searched in this layer's composition alone, while the collapse link
    // below can lead into another one.
    mLinks.linked = mParentComp != nullptr ? mParentComp->indexedLayer(mLinkedLayerID) : nullptr;
    mLinks.collapse = nullptr;
    RenderManager* m = mCollapseCompName.empty() ? nullptr : manager();
    if (m != nullptr) {
        // The manager is a composition too and may be the one named, so its own name is tried
        // before its list.
        RenderComp* comp = m->name() == mCollapseCompName ? m : m->comp(mCollapseCompName);
        mLinks.collapse = comp != nullptr ? comp->indexedLayer(mCollapseCompLayerID) : nullptr;
    }
    mLinks.generation = generation;
}

// Gives the one step that markCycles walks along: the transform parent first, then the collapse
// link, or the collapse link alone. It reads the raw links on purpose; linkedLayer and
// collapseCompLayer ask for the cycle marks, which are still being made during the walk.
RenderLayer* RenderLayer::storedNext(bool collapseOnly) {
    resolveStoredLinks();
    return collapseOnly || mLinks.linked == nullptr ? mLinks.collapse : mLinks.linked;
}

// Marks this layer and those its links lead to as on a cycle or not, for the current generation.
// The walks with and without transform parents keep separate marks, since a layer can be on a
// cycle in one and not in the other.
void RenderLayer::markCycles(bool collapseOnly) {
    const uint64_t generation = linkGeneration();
    auto marked = [&](RenderLayer* l) {
        return (collapseOnly ? l->mLinks.collapseCycleGeneration : l->mLinks.worldCycleGeneration) == generation;
    };
    auto mark = [&](RenderLayer* l, bool onCycle) {
        (collapseOnly ? l->mLinks.collapseCycleGeneration : l->mLinks.worldCycleGeneration) = generation;
        (collapseOnly ? l->mLinks.onCollapseCycle : l->mLinks.onWorldCycle) = onCycle;
    };
    // Each link leads to one layer: the walk ends at a layer without one, at
    // one already marked, or back on the walk, which closes a cycle.
    std::vector<RenderLayer*> path;
    // Holds each layer's index in path, which tells where a cycle begins once the walk meets a
    // layer again.
    std::unordered_map<const RenderLayer*, size_t> onPath;
    for (RenderLayer* l = this; l != nullptr && !marked(l); l = l->storedNext(collapseOnly)) {
        auto found = onPath.find(l);
        if (found != onPath.end()) {
            // Just the part from the repeated layer on is the cycle. For links A to B, B to C and
            // C to B the path is A, B, C and B is found at index 1: B and C are marked, A merely
            // leads there and keeps its parent.
            for (size_t i = found->second; i < path.size(); ++i) {
                mark(path[i], true);
            }
            // The walk is repeated after each link change, so the flag keeps the same cycle from
            // filling the log.
            if (!l->mCycleLogged) {
                l->mCycleLogged = true;
                JWLogWarn("RenderLayer: parent links of layer %s form a cycle of %zu layers, treated as no parent",
                          l->mLayerID.c_str(), path.size() - found->second);
            }
            break;
        }
        onPath.emplace(l, path.size());
        path.push_back(l);
    }
    // The rest is on no cycle. This also holds when the walk stopped at a layer marked earlier: a
    // cycle's layers are marked together, so had one of these been on it, it would carry its mark
    // already.
    for (RenderLayer* l : path) {
        if (!marked(l)) {
            mark(l, false);
        }
    }
}

bool RenderLayer::onWorldCycle() {
    if (mLinks.worldCycleGeneration != linkGeneration()) {
        markCycles(false);
    }
    return mLinks.onWorldCycle;
}

bool RenderLayer::onCollapseCycle() {
    if (mLinks.collapseCycleGeneration != linkGeneration()) {
        markCycles(true);
    }
    return mLinks.onCollapseCycle;
}

RenderLayer* RenderLayer::linkedLayer() {
    resolveStoredLinks();
    // A link on a cycle counts as none, so callers that climb from parent to parent come to an
    // end.
    return mLinks.linked != nullptr && !onWorldCycle() ? mLinks.linked : nullptr;
}

// Gives the collapsed layer that currently shows this layer's composition, or null. An owner that
// lies in this same composition is refused, since it would lend its transform to itself and its
// neighbours.
RenderAVLayer* RenderLayer::collapsingOwner() const {
    if (mParentComp == nullptr) {
        return nullptr;
    }
    RenderAVLayer* owner = mParentComp->currentOwner();
    if (owner == nullptr || !owner->isCollapse() || owner->parentComp() == mParentComp) {
        return nullptr;
    }
    // The owner may have moved on to another source since it was recorded, so its present source
    // has to be this composition.
    const AVSource* source = owner->currentSource();
    return source != nullptr && source->sourceComp() == mParentComp ? owner : nullptr;
}

RenderLayer* RenderLayer::collapseCompLayer() {
    // The composition's layers are drawn for the layer that shows it now:
    // each collapsed layer showing it lends them its own transform and
    // opacity. The stored link serves only before any layer showed it.
    if (mParentComp != nullptr && mParentComp->currentOwner() != nullptr) {
        // Once there is an owner its answer is final: if it is not collapsed, the result is null
        // and the stored link is not tried.
        return collapsingOwner();
    }
    resolveStoredLinks();
    if (mLinks.collapse == nullptr || onCollapseCycle()) {
        return nullptr;
    }
    // On a cycle the collapse link stays only when the cycle runs through the
    // transform parent.
    return mLinks.linked != nullptr || !onWorldCycle() ? mLinks.collapse : nullptr;
}

// The parent for world matrices: the transform parent if there is one, otherwise the collapsed
// layer around the composition. A layer on a cycle has neither, which breaks the loop at each of
// its members.
RenderLayer* RenderLayer::worldParent() {
    resolveStoredLinks();
    if (onWorldCycle()) {
        return nullptr;
    }
    return mLinks.linked != nullptr ? mLinks.linked : collapseCompLayer();
}

// ---- Effects ----

std::vector<std::unique_ptr<RenderEffect>>::iterator RenderLayer::findEffect(const RenderEffect* effect) {
    return std::find_if(mEffects.begin(), mEffects.end(),
                        [effect](const std::unique_ptr<RenderEffect>& held) { return held.get() == effect; });
}

void RenderLayer::addEffect(RenderEffect* effect) {
    insertEffectAt(effect, mEffects.size());
}

// The layer takes ownership. Null is ignored, and so is an effect already held, because two owners
// of one pointer would delete it twice. An index past the end appends: 9 in a list of 2 becomes 2.
void RenderLayer::insertEffectAt(RenderEffect* effect, size_t index) {
    if (effect == nullptr || findEffect(effect) != mEffects.end()) {
        return;
    }
    mEffects.emplace(mEffects.begin() + static_cast<std::ptrdiff_t>(std::min(index, mEffects.size())),
                     effect);
    markParentContentDirty();
}

// An effect this layer does not hold is left untouched, even with deleteIt set.
void RenderLayer::removeEffect(RenderEffect* effect, bool deleteIt) {
    auto it = findEffect(effect);
    if (it == mEffects.end()) {
        return;
    }
    // Taken out of the list before the erase, which would otherwise delete the effect even when
    // the caller wants it back.
    std::unique_ptr<RenderEffect> removed = std::move(*it);
    mEffects.erase(it);
    markParentContentDirty();
    if (!deleteIt) {
        // The caller takes the effect back.
        (void)removed.release();
    }
}

size_t RenderLayer::numValidEffects() const {
    size_t count = 0;
    for (const auto& effect : mEffects) {
        if (effect->isValid()) {
            ++count;
        }
    }
    return count;
}

RenderEffect* RenderLayer::getEffectByIndex(size_t index) const {
    return index < mEffects.size() ? mEffects[index].get() : nullptr;
}

RenderEffect* RenderLayer::getEffectByName(const std::string& name) const {
    for (const auto& effect : mEffects) {
        // With several effects of the same name, the one that runs first is returned.
        if (effect->matchName() == name) {
            return effect.get();
        }
    }
    return nullptr;
}

// Works out in advance the size and the matrix that drawSelf would reach on its normal path,
// without drawing. It works on a copy of the size record and on the caller's matrix, so the layer
// itself stays as it is.
LayerSizeExtendData RenderLayer::calculateFinalSize(const TimeUnit& time, Mat4& transform) {
    transform = mLocalAETransform;
    // Takes back the shift left by the last run, as drawSelf does: with a recorded offset of (10,
    // 10), a matrix moved by (-10, -10) returns to its unshifted place before the effects are
    // counted anew.
    transform.translate(mSizeExtendData.mOffset.x, mSizeExtendData.mOffset.y, 0.0f);
    LayerSizeExtendData copy(mSizeExtendData);
    copy.resetToSourceSize();
    for (const auto& effect : mEffects) {
        if (!effect->isValid()) {
            continue;
        }
        effect->willExtendLayerSize(copy, time.frame(false));
        // The same rule as in drawSelf: the matrix moves just for effects that change the size.
        // The two have to stay alike, or the predicted place differs from the drawn one.
        if (copy.mLastSize != copy.mSize) {
            transform.translate(-copy.mStepOffset.x, -copy.mStepOffset.y, 0.0f);
            copy.mLastSize = copy.mSize;
        }
    }
    return copy;
}

} // namespace Core
} // namespace Orvane
