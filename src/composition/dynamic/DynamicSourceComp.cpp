/*
 * Places one user file into a layer of the composition, fits it to the frame and draws the result,
 * reusing the picture while the media is still. A new file first clears what the last one left
 * behind, then finds its layer, swaps the source and scales it by the fill type, with a blurred
 * covering copy at the bottom for the blurred kinds. Drawing relies on two things that step leaves
 * behind: whether the media is animated, which decides if one draw is enough, and the pointer to
 * the blurred copy, whose blur is limited to the part that shows.
 */
#include "composition/dynamic/DynamicSourceComp.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "composition/effects/BlurAmountEffect.h"
#include "composition/effects/FrameContentEffect.h"
#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"

namespace Orvane {
namespace Core {

namespace {

constexpr const char* kBlurEffectName = "JW_Gaussian_Blur";
constexpr const char* kFrameEffectName = "JW_Super_Frame";

// Shared by all source compositions. Relaxed order is enough because the flag guards no other
// data: a draw that reads the old value only blurs more or less of the copy.
std::atomic<bool> gBlurShownPartOnly{true};

// A missing source counts as still, as does a file that is neither video nor GIF.
bool animatedKind(const AVSource* source) {
    return source != nullptr &&
           (source->fileType() == kAVFileTypeVideo || source->fileType() == kAVFileTypeGif);
}

// Strict "greater than", so equal ratios take the second.
float larger(float rx, float ry) {
    return rx > ry ? rx : ry;
}
float smaller(float rx, float ry) {
    return rx > ry ? ry : rx;
}

} // namespace

DynamicSourceComp::DynamicSourceComp(RenderComp* parent, std::string name)
    : DynamicComp(parent, std::move(name), kDynamicElementSource) {}

DynamicSourceComp::DynamicSourceComp(RenderComp* parent, int width, int height, int durationFrames,
                                     std::string name)
    : DynamicComp(parent, width, height, durationFrames, std::move(name), kDynamicElementSource) {}

// The file name, the drawn flag and the blurred-copy pointer keep their defaults. That pointer
// names a layer of the other composition, which this one must not try to remove.
DynamicSourceComp::DynamicSourceComp(const DynamicSourceComp& other)
    : DynamicComp(other), mFillType(other.mFillType), mAnimated(other.mAnimated) {}

DynamicSourceComp::DynamicSourceComp(DynamicSourceComp* other, std::map<std::string, std::string>& idMap)
    : DynamicComp(other, idMap), mFillType(other->mFillType), mAnimated(other->mAnimated) {}

DynamicSourceComp::~DynamicSourceComp() = default;

void DynamicSourceComp::loadFromJson(const rapidjson::Value& value, Config* config) {
    DynamicComp::loadFromJson(value, config);
}

// The type bit is tested before the cast, so a layer of another kind that carries the key gives
// null rather than a wrongly typed pointer.
RenderAVLayer* DynamicSourceComp::avLayerWithUIKey(const std::string& key) const {
    RenderLayer* found = getLayerByUIKey(key);
    if (found == nullptr || (found->layerType() & kLayerTypeAV) == 0) {
        return nullptr;
    }
    return static_cast<RenderAVLayer*>(found);
}

// Tries the authored placeholder, then the layer with the dynamic image key, then the first layer
// of the list. There is no further search: if the layer chosen last is not an AV layer, the result
// is null even when a later one would do.
RenderAVLayer* DynamicSourceComp::getReplaceableLayer() const {
    const std::vector<RenderLayer*> all = layers();
    if (all.empty()) {
        return nullptr;
    }
    if (RenderAVLayer* placeholder = avLayerWithUIKey(kSourceImageKey)) {
        return placeholder;
    }
    RenderLayer* chosen = getLayerByUIKey(kDynamicImageKey);
    if (chosen == nullptr) {
        chosen = all.front();
    }
    return (chosen->layerType() & kLayerTypeAV) != 0 ? static_cast<RenderAVLayer*>(chosen) : nullptr;
}

// Looks through the solid layers for a frame effect and follows the layer id it gives. An id that
// matches no layer lets the search go on, but the first id that does match ends it, with null if
// that layer is not an AV layer.
RenderAVLayer* DynamicSourceComp::frameContentLayer() const {
    for (RenderLayer* candidate : layers()) {
        if ((candidate->layerType() & kLayerTypeSolidSource) == 0) {
            continue;
        }
        auto* frame = dynamic_cast<FrameContentEffect*>(candidate->getEffectByName(kFrameEffectName));
        if (frame == nullptr) {
            continue;
        }
        RenderLayer* content = layer(frame->getContentLayerId());
        if (content != nullptr) {
            return (content->layerType() & kLayerTypeAV) != 0 ? static_cast<RenderAVLayer*>(content) : nullptr;
        }
    }
    return nullptr;
}

// Either changes the file of the present source or gives the layer a new source. The first way is
// open only to a file source with no other user. The list of users counts this layer too, hence
// the test for more than one.
void DynamicSourceComp::replaceSource(RenderAVLayer* target, const JwReplaceableAssetInfo& asset) {
    AVSource* current = target->layerSource();
    // A file source that only this layer shows changes in place; one that
    // other layers (another slot's copy, say) share would change them too.
    const bool sharedWithOthers = current != nullptr && current->passesUseThisSource().size() > 1;
    if (current != nullptr && current->sourceType() == kAVSourceTypeFile && !sharedWithOthers) {
        current->setMainMediaFile(asset.path);
        current->setSourceExtraAttribute(asset);
        target->setAVSource(current);
        return;
    }
    // New sources are made by the manager; without one the layer keeps the source it had.
    RenderManager* owner = manager();
    if (owner == nullptr) {
        return;
    }
    // The new source takes over the frame rate of the one it replaces, or 0 when there was none.
    // The fresh id gives it a key of its own, even if the same path is already in use elsewhere.
    const double rate = current != nullptr ? current->frameRate() : 0.0;
    const std::string key = owner->createAVFileSource(asset.path, Unique::GenerateID(), "", rate);
    target->setSourceID(key, true);
    if (AVSource* created = target->layerSource()) {
        created->setSourceExtraAttribute(asset);
    }
}

// Must run before another copy is added, since only one pointer is held. The pointer is cleared
// even when the layer is no longer in the composition, so that later draws don't look at it.
void DynamicSourceComp::removeBlurredCopy() {
    if (mBlurredCopy == nullptr) {
        return;
    }
    // Deleted at the end of the block, once its source is let go.
    if (std::unique_ptr<RenderLayer> removed = takeLayer(mBlurredCopy)) {
        mBlurredCopy->removeSource();
    }
    mBlurredCopy = nullptr;
}

// The pointer does not own the layer, which belongs to the composition. When no copy could be made
// it stays as it was, which is null after removeBlurredCopy.
void DynamicSourceComp::addBlurredCopy(RenderAVLayer* target, float rx, float ry) {
    if (RenderAVLayer* copy = makeBlurredCopy(this, target, rx, ry)) {
        mBlurredCopy = copy;
    }
}

// Takes its timing from the target, so the target's start time has to be set before the call. Both
// layers show the same source through its key, which makes that source shared: the copy must go
// before replaceSource can change the file in place.
RenderAVLayer* DynamicSourceComp::makeBlurredCopy(RenderComp* comp, RenderAVLayer* target, float rx, float ry) {
    AVSource* source = target->layerSource();
    if (source == nullptr) {
        return nullptr;
    }
    auto* copy = new RenderAVLayer(comp);
    copy->setLayerStartTime(target->layerStartTime());
    copy->setLayerInPoint(target->layerInPoint());
    copy->setLayerDuration(target->layerDuration());
    copy->setSourceID(source->key(), true);
    // The copy covers the frame whatever the fill type of the target. With a 1080x1920 composition
    // and 1920x1080 media, rx is 0.5625 and ry about 1.78, so the copy is scaled by 1.78 while
    // contained media gets 0.5625.
    const float cover = larger(rx, ry);
    copy->setAnchorAtTime(Vec3(source->width(false) * 0.5f, source->height(false) * 0.5f, 0.0f), 0);
    copy->setPositionAtTime(Vec3(comp->width(false) * 0.5f, comp->height(false) * 0.5f, 0.0f), 0);
    copy->setScaleAtTime(Vec3(cover, cover, 1.0f), 0);
    comp->insertLayerAt(copy, 0, kLayerGroupContent);
    if (RenderEffect* blur = RenderEffectManager::createEffect(kBlurEffectName, copy)) {
        // An effect without this interface is still added, with its own strength.
        if (auto* amount = dynamic_cast<BlurAmountEffect*>(blur)) {
            amount->setBlurScale(kBackgroundBlurScale);
        }
        copy->addEffect(blur);
    } else {
        JWLogWarn("DynamicSourceComp: no %s effect, %s shows its media without a blurred back", kBlurEffectName,
                  comp->name().c_str());
    }
    // Called last, when source, placement and effect are all in place.
    copy->contentLoaded();
    return copy;
}

// Takes an int so that values outside the enum reach the default case. There, and for
// kFillFrameContent, `scale` is left untouched, while `blurred` is written in every case.
bool DynamicSourceComp::fitScale(int fill, float rx, float ry, float& scale, bool& blurred) {
    blurred = false;
    switch (fill) {
    case kFillCover: scale = larger(rx, ry); return true;
    case kFillContainBlurred: scale = smaller(rx, ry); blurred = true; return true;
    case kFillContain: scale = smaller(rx, ry); return true;
    case kFillWidth: scale = rx; return true;
    case kFillWidthBlurred: scale = rx; blurred = true; return true;
    case kFillHeight: scale = ry; return true;
    case kFillHeightBlurred: scale = ry; blurred = true; return true;
    default: return false;
    }
}

// The file name and flags are reset before a layer is looked for, so a call that returns null
// still counts as a new file: sourceFile() gives its path and the next draw does not reuse the old
// picture.
RenderAVLayer* DynamicSourceComp::setNewSourceFile(const JwReplaceableAssetInfo& asset, const TimeUnit& startTime) {
    mSourceFile = asset.path;
    mContentDrawn = false;
    mAnimated = false;
    // The copy behind the last file would show it under the new one.
    removeBlurredCopy();

    // A placeholder keeps its authored placement and timing: neither the fill type nor `startTime`
    // applies to it.
    if (RenderAVLayer* placeholder = avLayerWithUIKey(kSourceImageKey)) {
        replaceSource(placeholder, asset);
        mAnimated = animatedKind(placeholder->layerSource());
        return placeholder;
    }

    RenderAVLayer* target = nullptr;
    RenderLayer* chosen = getLayerByUIKey(kDynamicImageKey);
    // An empty composition gets a layer that lasts its whole duration, so the file has somewhere
    // to go.
    if (chosen == nullptr && layers().empty()) {
        const double rate = frameRate();
        auto* spanning = new RenderAVLayer(this);
        spanning->setLayerStartTime(TimeUnit(0LL, rate));
        spanning->setLayerInPoint(TimeUnit(0LL, rate));
        spanning->setLayerDuration(TimeUnit(static_cast<long long>(durationFrame()), rate));
        addLayer(spanning, false, kLayerGroupContent);
        chosen = spanning;
    } else if (chosen == nullptr && mFillType == kFillFrameContent) {
        chosen = frameContentLayer();
        if (chosen == nullptr) {
            JWLogError("Illegal source comp! Replace File:%s", asset.path.c_str());
            return nullptr;
        }
    } else if (chosen == nullptr) {
        chosen = layers().front();
    }
    if ((chosen->layerType() & kLayerTypeAV) == 0) {
        return nullptr;
    }
    target = static_cast<RenderAVLayer*>(chosen);

    replaceSource(target, asset);
    AVSource* source = target->layerSource();
    // Media inside a frame effect is not centred, scaled or given a start time here.
    if (mFillType == kFillFrameContent) {
        mAnimated = animatedKind(source);
        return target;
    }
    if (source == nullptr || !source->isValid()) {
        return nullptr;
    }
    // A default TimeUnit is recognised by both its frame and its rate. It is replaced by frame 0
    // at the composition's own rate; any other value is used as given.
    const TimeUnit defaultStart;
    const bool isDefault = startTime.frame() == defaultStart.frame() && startTime.fps() == defaultStart.fps();
    target->setLayerStartTime(isDefault ? TimeUnit(0LL, frameRate()) : startTime);
    mAnimated = animatedKind(source);

    const int mediaWidth = source->width(false);
    const int mediaHeight = source->height(false);
    target->setAnchorAtTime(Vec3(mediaWidth * 0.5f, mediaHeight * 0.5f, 0.0f), 0);
    target->setPositionAtTime(Vec3(width(false) * 0.5f, height(false) * 0.5f, 0.0f), 0);
    if (mediaWidth <= 0 || mediaHeight <= 0) {
        // No size to fit by; a ratio would be infinite.
        return target;
    }
    // The casts come before the division: in integers, 1080 / 1920 would be 0 and the media would
    // vanish.
    const float rx = static_cast<float>(width(false)) / static_cast<float>(mediaWidth);
    const float ry = static_cast<float>(height(false)) / static_cast<float>(mediaHeight);
    float scale = 0.0f;
    bool blurred = false;
    if (!fitScale(mFillType, rx, ry, scale, blurred)) {
        // Unknown kinds are centred and keep their scale.
        return target;
    }
    target->setScaleAtTime(Vec3(scale, scale, 1.0f), 0);
    // Comes after the start time is set, because the copy takes its timing from the target.
    if (blurred) {
        addBlurredCopy(target, rx, ry);
    }
    return target;
}

// Without a destination there is no earlier picture to reuse, so the drawn flag is dropped first.
// For animated media the flag stays false and each call draws.
void DynamicSourceComp::draw(GLTexture target, const TimeUnit& time) {
    if (mCompDestination == nullptr) {
        mContentDrawn = false;
    }
    if (mContentDrawn) {
        return;
    }
    mContentDrawn = !mAnimated;
    // The copy covers the composition, which shows only its middle: only
    // that is blurred, and only while the composition draws its own picture
    // (a user that flattens it draws its layers where more may show).
    BlurAmountEffect* blur = gBlurShownPartOnly.load(std::memory_order_relaxed) ? copyBlur() : nullptr;
    if (blur != nullptr) {
        float widthPart = 1.0f;
        float heightPart = 1.0f;
        shownPartOfCopy(widthPart, heightPart);
        blur->setShownMiddle(widthPart, heightPart);
    }
    DynamicComp::draw(target, time);
    // Back to the whole picture, so that the limit holds for this draw alone and not for others
    // that draw the copy's layer.
    if (blur != nullptr) {
        blur->setShownMiddle(1.0f, 1.0f);
    }
}

void DynamicSourceComp::setBlurShownPartOnly(bool only) {
    gBlurShownPartOnly.store(only, std::memory_order_relaxed);
}

// The second slot must be empty as well, since an effect that is not valid is missing from the
// count of valid ones. The one valid effect is then surely the one at index 0.
BlurAmountEffect* DynamicSourceComp::copyBlur() const {
    if (mBlurredCopy == nullptr || mBlurredCopy->numValidEffects() != 1 ||
        mBlurredCopy->getEffectByIndex(1) != nullptr) {
        return nullptr;
    }
    return dynamic_cast<BlurAmountEffect*>(mBlurredCopy->getEffectByIndex(0));
}

// Expects a blurred copy to exist; copyBlur has checked that when draw calls this. Both parts
// start at 1, so each early return means the whole copy.
void DynamicSourceComp::shownPartOfCopy(float& widthPart, float& heightPart) const {
    widthPart = 1.0f;
    heightPart = 1.0f;
    RenderAVLayer* copy = mBlurredCopy;
    const AVSource* source = copy->layerSource();
    // Anything that could move or widen what is read keeps the whole.
    if (source == nullptr || copy->is3D() || copy->isCollapse() || copy->isAdjustmentLayer() || copy->hasMask() ||
        copy->numberLayerStyle() != 0 || copy->linkedLayer() != nullptr) {
        return;
    }
    // Placed once, unanimated, by makeBlurredCopy: centred on the
    // composition, unturned, one scale on both axes.
    const float mediaWidth = static_cast<float>(source->width(false));
    const float mediaHeight = static_cast<float>(source->height(false));
    const Vec3 anchor = copy->getAnchor(0);
    const Vec3 position = copy->getPosition(0);
    const Vec3 scale = copy->getScale(0);
    const Vec3 rotation = copy->getRotation(0);
    const float compWidth = static_cast<float>(width(false));
    const float compHeight = static_cast<float>(height(false));
    // Exact comparison works because makeBlurredCopy computed these values with the same
    // expressions. If the media or the composition has changed size since, they differ and the
    // whole copy is blurred.
    const bool centred = anchor.x == mediaWidth * 0.5f && anchor.y == mediaHeight * 0.5f &&
                         position.x == compWidth * 0.5f && position.y == compHeight * 0.5f;
    const bool plain = rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && scale.x == scale.y;
    // The negated comparisons also turn away NaN, and they keep the divisions below from dividing
    // by zero.
    if (!centred || !plain || !(scale.x > 0.0f) || !(mediaWidth > 0.0f) || !(mediaHeight > 0.0f)) {
        return;
    }
    // For 1920x1080 media in a 1080x1920 composition the copy is about 3413 wide and 1920 high
    // once scaled, so the parts are about 0.32 and 1. The limit of 1 covers a copy smaller than
    // the frame and rounding.
    widthPart = std::min(1.0f, compWidth / (scale.x * mediaWidth));
    heightPart = std::min(1.0f, compHeight / (scale.y * mediaHeight));
}

} // namespace Core
} // namespace Orvane
