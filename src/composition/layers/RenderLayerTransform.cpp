// Layer world transforms: own, parented, collapsed and camera matrices in the
// composition (AE) and centred GL conventions, point mapping and opacity.

#include <atomic>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"

namespace Orvane {
namespace Core {

// Part of the key of a kept world matrix: keptWorldValid refuses a memo whose serial differs from
// the one read here.
uint64_t RenderLayer::collapseSerial() const {
    return mParentComp != nullptr ? mParentComp->ownerSerial() : 0;
}

// The composition's frame, not one counted from the layer's start; a layer without a composition
// is at frame 0.
long long RenderLayer::currentFrame() {
    return mParentComp != nullptr ? mParentComp->currentLocalTime().frame(false) : 0;
}

float RenderLayer::compWidth() const {
    return mParentComp != nullptr ? static_cast<float>(mParentComp->width(false)) : 0.0f;
}

float RenderLayer::compHeight() const {
    return mParentComp != nullptr ? static_cast<float>(mParentComp->height(false)) : 0.0f;
}

// Expects an AE world matrix. It is brought into GL space by the conversion and its inverse around
// it, then flipped in y and moved by half the composition: -960 and -540 for 1920 x 1080. The
// steps do not commute, so their order matters.
Mat4 RenderLayer::cameraView(const Mat4& aeWorld) const {
    const float w = compWidth();
    const float h = compHeight();
    const Mat4 c = Mat4::getAEToGLConversionMatrix(w, h);
    Mat4 cInverse;
    c.getInverse(cInverse);
    Mat4 r = c * aeWorld * cInverse;
    // Negate the y axis (second column).
    r.m[4] = -r.m[4];
    r.m[5] = -r.m[5];
    r.m[6] = -r.m[6];
    r.translate(-w / 2.0f, -h / 2.0f, 0.0f);
    Mat4 flip;
    flip.setScale(1.0f, -1.0f, 1.0f);
    return r * flip;
}

Mat4 RenderLayer::scaleTransform(const Mat4& m, bool compositionSpace) {
    RenderManager* owner = manager();
    // The resolution ratio lives in the manager's render settings; without a manager the matrix
    // comes back unscaled.
    if (owner == nullptr) {
        return m;
    }
    return owner->getRenderSettings().convertByResolutionRatio(m, compWidth(), compHeight(), compositionSpace);
}

// ---- Building blocks ----

Mat4 RenderLayer::getTransformInternal(long long frame, bool withAnchorOffset) {
    const float w = compWidth();
    const float h = compHeight();
    const Mat4 table = withAnchorOffset ? mTransformManager.transformWithAnchorOffset(frame, w, h, false)
                                        : mTransformManager.transform(frame, w, h, false);
    // Matrices apply to points from the right, so the layer's local matrix acts first and the
    // animated one from the table after it.
    return table * mLocalTransform;
}

Mat4 RenderLayer::getTransform2dInternal(long long frame, bool withAnchorOffset) {
    const float w = compWidth();
    const float h = compHeight();
    const Mat4 table = withAnchorOffset ? mTransformManager.transformWithAnchorOffset(frame, w, h, true)
                                        : mTransformManager.transform(frame, w, h, true);
    return table * mLocalTransform;
}

Mat4 RenderLayer::getAETransformInternal(long long frame, bool withAnchorOffset) {
    const Mat4 table = withAnchorOffset ? mTransformManager.aetransformWithAnchorOffset(frame, false)
                                        : mTransformManager.aetransform(frame, false);
    // The AE twin of getTransformInternal. It needs no composition size, and its local matrix is
    // the one setLayerLocalAETransform stores before deriving the GL one from it.
    return table * mLocalAETransform;
}

Mat4 RenderLayer::getAETransform2dInternal(long long frame, bool withAnchorOffset) {
    const Mat4 table = withAnchorOffset ? mTransformManager.aetransformWithAnchorOffset(frame, true)
                                        : mTransformManager.aetransform(frame, true);
    return table * mLocalAETransform;
}

// ---- World matrices ----
//
// A layer's world matrix is its parent's (without the anchor offset) times
// its own local one; a camera's GL matrix is the view of its AE one. A 2D
// layer under a 3D parent takes the parent's 2D form, and a 2D form stays 2D
// up the chain. Parents are walked in a loop and their matrices kept per
// frame, so that a chain of any length is neither recursion deep nor walked
// again for every layer on it.

int RenderLayer::parentForm(const RenderLayer* parent, const RenderLayer* child, int form) {
    // For a 3D parent with a 2D child, form 0 becomes kWorld2D. Once the bit is set the first test
    // fails for each parent further up, so the form is passed on unchanged.
    return (form & kWorld2D) == 0 && parent->is3D() && !child->is3D() ? form | kWorld2D : form;
}

RenderLayer* RenderLayer::parentFor(int form) {
    // The no-collapse forms follow linkedLayer; the others follow worldParent, which can lead into
    // another composition. keptWorld counts such crossings.
    return (form & kWorldNoCollapse) != 0 ? linkedLayer() : worldParent();
}

long long RenderLayer::frameFor(int form, long long frame) {
    // Collapsed forms ignore the frame passed in: each layer on the way uses its own composition's
    // current frame, as two compositions can stand at different times.
    return (form & kWorldNoCollapse) != 0 ? frame : currentFrame();
}

Mat4 RenderLayer::localFor(int form, long long frame, bool withAnchorOffset) {
    const bool twoD = (form & kWorld2D) != 0;
    const long long f = frameFor(form, frame);
    if ((form & kWorldAE) != 0) {
        return twoD ? getAETransform2dInternal(f, withAnchorOffset) : getAETransformInternal(f, withAnchorOffset);
    }
    return twoD ? getTransform2dInternal(f, withAnchorOffset) : getTransformInternal(f, withAnchorOffset);
}

// The anchor offset concerns this layer alone; its ancestors come from keptWorld, which is built
// without offsets. The result here is therefore computed afresh on each call, and just the
// parent's part is reused.
Mat4 RenderLayer::world(int form, long long frame, bool withAnchorOffset) {
    // Setting the AE bit makes this test false in the nested call, so the recursion is one level
    // deep.
    if (mIsCamera && (form & kWorldAE) == 0) {
        return cameraView(world(form | kWorldAE, frame, withAnchorOffset));
    }
    const Mat4 local = localFor(form, frame, withAnchorOffset);
    RenderLayer* parent = parentFor(form);
    return parent == nullptr ? local : parent->keptWorld(parentForm(parent, this, form), frame).value * local;
}

// Follows the memo's outer links, not the parents, so a long chain inside one composition costs a
// single step. It changes nothing; keptWorld rebuilds what is refused here.
bool RenderLayer::keptWorldValid(int form, long long frame) {
    const uint64_t revision = worldRevision();
    RenderLayer* layer = this;
    for (;;) {
        if (layer->mWorldMemos == nullptr) {
            return false;
        }
        const WorldMemo& memo = layer->mWorldMemos[form];
        // The frame goes through frameFor, so a collapsed form is checked against the current
        // frame of this layer's composition and a no-collapse form against the frame asked for.
        if (memo.revision != revision || memo.frame != layer->frameFor(form, frame) ||
            memo.ownerSerial != layer->collapseSerial() || memo.compWidth != layer->compWidth() ||
            memo.compHeight != layer->compHeight()) {
            return false;
        }
        if (memo.outer == nullptr) {
            return true;
        }
        // Made from a matrix kept elsewhere: valid while that one is, unchanged.
        const WorldMemo* outer = memo.outer->mWorldMemos != nullptr ? &memo.outer->mWorldMemos[memo.outerForm] : nullptr;
        // A stored matrix gets a new serial even if its numbers are the same, so a mismatch means
        // the outer one was made again after this one was built from it.
        if (outer == nullptr || outer->serial != memo.outerSerial) {
            return false;
        }
        // The outer matrix can depend on another one in turn, so it is checked next by its own
        // key.
        layer = memo.outer;
        form = memo.outerForm;
    }
}

// Records a matrix with what it depends on. The returned reference points into the layer's array,
// which is made once, and a later store of the same form overwrites the value behind it.
RenderLayer::WorldMemo& RenderLayer::storeWorld(int form, long long frame, const Mat4& value, RenderLayer* outer,
                                                int outerForm) {
    static std::atomic<uint64_t> serials{0};
    if (mWorldMemos == nullptr) {
        mWorldMemos = std::make_unique<WorldMemo[]>(kWorldForms);
    }
    WorldMemo& memo = mWorldMemos[form];
    memo.revision = worldRevision();
    // Serials start at 1, so the 0 in an unused outerSerial matches no stored matrix. Relaxed
    // order is enough, since the counter has to give distinct numbers and guards no other data.
    memo.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    memo.frame = frameFor(form, frame);
    memo.ownerSerial = collapseSerial();
    memo.compWidth = compWidth();
    memo.compHeight = compHeight();
    memo.value = value;
    // The slot may hold a link from an earlier store, so it is cleared before the new one is
    // chosen.
    memo.outer = nullptr;
    memo.outerForm = 0;
    memo.outerSerial = 0;
    if (outer != nullptr) {
        // The caller must have stored the outer form already: this reads its array without a null
        // check. Both calls in keptWorld keep that order.
        const WorldMemo& above = outer->mWorldMemos[outerForm];
        // Say A hangs on B in one composition and B on C in another. B's memo links to C, and A
        // copies that link, so checking A goes straight to C without passing B.
        if (outer->mParentComp != mParentComp || outer == this) {
            // Another composition's frame and size, or a camera's own AE matrix.
            memo.outer = outer;
            memo.outerForm = outerForm;
            memo.outerSerial = above.serial;
        } else {
            // The same composition: its key is this one's; what that matrix
            // was made from counts here as well.
            memo.outer = above.outer;
            memo.outerForm = above.outerForm;
            memo.outerSerial = above.outerSerial;
        }
    }
    return memo;
}

// Walks up to the nearest usable matrix, then multiplies back down and stores one matrix per layer
// passed. The next layer that shares these ancestors stops its walk at the first of them.
const RenderLayer::WorldMemo& RenderLayer::keptWorld(int form, long long frame) {
    // Up the chain to a layer whose matrix is kept, a camera or the top.
    std::vector<std::pair<RenderLayer*, int>> pending;
    RenderLayer* layer = this;
    RenderLayer* above = nullptr;
    int aboveForm = 0;
    // Collapse layers lead out of a composition into one that shows it,
    // which compositions never do in a loop (loops are cut at load); a walk
    // leaving more compositions than may nest ends there all the same.
    int compositionsLeft = RenderComp::kMaxNesting;
    while (layer != nullptr) {
        // When the layer itself is still valid, nothing is pending, the loop below does not run,
        // and its memo is returned as it is.
        if (layer->keptWorldValid(form, frame)) {
            above = layer;
            aboveForm = form;
            break;
        }
        if (layer->mIsCamera && (form & kWorldAE) == 0) {
            // The view of the camera's AE matrix, kept by a walk of its own
            // (AE forms never come here: this nests once).
            const Mat4 view = layer->cameraView(layer->keptWorld(form | kWorldAE, frame).value);
            // Linking the view to the camera's own AE memo makes it stale as soon as that AE
            // matrix is stored again.
            layer->storeWorld(form, frame, view, layer, form | kWorldAE);
            above = layer;
            aboveForm = form;
            break;
        }
        // The form is kept with the layer, since it may turn 2D further up and the way down needs
        // the one that applied here.
        pending.emplace_back(layer, form);
        RenderLayer* parent = layer->parentFor(form);
        // Parents in the same composition cost nothing. With a limit of N, N crossings pass and
        // the next one is cut, which leaves the current layer as the top of the chain.
        if (parent != nullptr && parent->mParentComp != layer->mParentComp && --compositionsLeft < 0) {
            parent = nullptr;
        }
        if (parent != nullptr) {
            form = parentForm(parent, layer, form);
        }
        layer = parent;
    }
    // Down again, each layer's matrix made from the one above.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        RenderLayer* l = it->first;
        const Mat4 local = l->localFor(it->second, frame, false);
        // The pending list ends with the topmost layer, so going through it in reverse has the
        // matrix above stored before it is needed. Nothing is above when the walk ended at a layer
        // without a parent.
        const Mat4 value = above != nullptr ? above->mWorldMemos[aboveForm].value * local : local;
        l->storeWorld(it->second, frame, value, above, aboveForm);
        above = l;
        aboveForm = it->second;
    }
    // Not null here: the walk starts at this layer, so it either found a matrix to use or left at
    // least one layer pending.
    return above->mWorldMemos[aboveForm];
}

Mat4 RenderLayer::getCurrentWorldTransformInternal(bool withAnchorOffset) {
    // The frame of 0 is a placeholder; frameFor replaces it for forms without kWorldNoCollapse.
    // The three functions below rely on the same.
    return world(0, 0, withAnchorOffset);
}

Mat4 RenderLayer::getCurrentWorldAETransformInternal(bool withAnchorOffset) {
    return world(kWorldAE, 0, withAnchorOffset);
}

Mat4 RenderLayer::getCurrentWorldTransform2dInternal(bool withAnchorOffset) {
    return world(kWorld2D, 0, withAnchorOffset);
}

Mat4 RenderLayer::getCurrentWorldAETransform2dInternal(bool withAnchorOffset) {
    return world(kWorldAE | kWorld2D, 0, withAnchorOffset);
}

Mat4 RenderLayer::getWorldTransformNoCollapseInternal(long long frame, bool withAnchorOffset) {
    // Here the frame does count, and it is used for each layer of the chain, not just for this
    // one.
    return world(kWorldNoCollapse, frame, withAnchorOffset);
}

Mat4 RenderLayer::getWorldAETransformNoCollapseInternal(long long frame, bool withAnchorOffset) {
    return world(kWorldNoCollapse | kWorldAE, frame, withAnchorOffset);
}

Mat4 RenderLayer::getWorldTransformNoCollapse2dInternal(long long frame, bool withAnchorOffset) {
    return world(kWorldNoCollapse | kWorld2D, frame, withAnchorOffset);
}

Mat4 RenderLayer::getWorldAETransformNoCollapse2dInternal(long long frame, bool withAnchorOffset) {
    return world(kWorldNoCollapse | kWorldAE | kWorld2D, frame, withAnchorOffset);
}

// ---- Public forms ----

Mat4 RenderLayer::getTransform(long long frame, bool scaled) {
    // The public forms include the anchor offset and scale the finished matrix last. The flag
    // given to scaleTransform must match the space of the matrix: false for GL, true for AE.
    const Mat4 m = getTransformInternal(frame, true);
    return scaled ? scaleTransform(m, false) : m;
}

Mat4 RenderLayer::getAETransform(long long frame, bool scaled) {
    const Mat4 m = getAETransformInternal(frame, true);
    return scaled ? scaleTransform(m, true) : m;
}

Mat4 RenderLayer::getCurrentWorldTransform(bool scaled) {
    const Mat4 m = getCurrentWorldTransformInternal(true);
    return scaled ? scaleTransform(m, false) : m;
}

Mat4 RenderLayer::getCurrentWorldAETransform(bool scaled) {
    const Mat4 m = getCurrentWorldAETransformInternal(true);
    return scaled ? scaleTransform(m, true) : m;
}

Mat4 RenderLayer::getWorldTransformNoCollapse(long long frame, bool scaled) {
    const Mat4 m = getWorldTransformNoCollapseInternal(frame, true);
    return scaled ? scaleTransform(m, false) : m;
}

Mat4 RenderLayer::getWorldAETransformNoCollapse(long long frame, bool scaled) {
    const Mat4 m = getWorldAETransformNoCollapseInternal(frame, true);
    return scaled ? scaleTransform(m, true) : m;
}

Mat4 RenderLayer::getWorldAETransformNoCollapse2d(long long frame, bool scaled) {
    const Mat4 m = getWorldAETransformNoCollapse2dInternal(frame, true);
    return scaled ? scaleTransform(m, true) : m;
}

// ---- Points ----

Vec3 RenderLayer::localPointToCompPoint(const Vec3& p, CoordinateSystemMode mode, long long frame) {
    // Unscaled matrices are used, so points on both sides are in the composition's own units,
    // whatever the render resolution. Any other mode leaves the point as it is.
    switch (mode) {
    case kCoordinateSystemAE:
        return getWorldAETransformNoCollapse(frame, false) * p;
    case kCoordinateSystemGL:
        return getWorldTransformNoCollapse(frame, false) * p;
    default:
        return p;
    }
}

// The way back from localPointToCompPoint for the same mode and frame. A layer scaled to 0 has no
// inverse, so its points come back unchanged.
Vec3 RenderLayer::compPointToLocalPoint(const Vec3& p, CoordinateSystemMode mode, long long frame) {
    Mat4 world;
    switch (mode) {
    case kCoordinateSystemAE:
        world = getWorldAETransformNoCollapse(frame, false);
        break;
    case kCoordinateSystemGL:
        world = getWorldTransformNoCollapse(frame, false);
        break;
    default:
        return p;
    }
    Mat4 inverse;
    world.getInverse(inverse); // identity when singular
    return inverse * p;
}

// ---- Values and opacity ----

Vec3 RenderLayer::getAnchor(long long frame) {
    return mTransformManager.anchor(frame);
}

Vec3 RenderLayer::getPosition(long long frame) {
    return mTransformManager.position(frame);
}

Vec3 RenderLayer::getScale(long long frame) {
    return mTransformManager.scale(frame);
}

Vec3 RenderLayer::getRotation(long long frame) {
    return mTransformManager.rotation(frame);
}

float RenderLayer::getAlpha(long long frame) {
    float alpha = mTransformManager.alpha(frame);
    int levels = 0;
    // Opacity comes down through collapsed compositions, not through linked parents: 0.5 on the
    // layer and 0.5 on the collapse layer give 0.25. The level limit ends the walk even if the
    // chain should loop.
    for (RenderLayer* collapse = collapseCompLayer(); collapse != nullptr && levels < RenderComp::kMaxNesting;
         collapse = collapse->collapseCompLayer(), ++levels) {
        alpha *= collapse->mTransformManager.alpha(frame);
    }
    return alpha;
}

float RenderLayer::getCurrentAlpha() {
    return getAlpha(currentFrame());
}

// ---- Setters ----

void RenderLayer::setLayerLocalAETransform(const Mat4& m) {
    mLocalAETransform = m;
    const float w = mParent != nullptr ? static_cast<float>(mParent->width(false)) : 0.0f;
    const float h = mParent != nullptr ? static_cast<float>(mParent->height(false)) : 0.0f;
    // The GL matrix is derived from the AE one, so both world chains describe the same placement.
    // Without a parent the conversion runs with a size of 0 x 0.
    mLocalTransform = TransformManager::ConvertCoordinateFrom2DTo3D(m, w, h);
    // Called after both matrices are in place, because kept world matrices are products of them.
    worldInputsChanged();
    markParentContentDirty();
}

void RenderLayer::setAnchorAtTime(const Vec3& anchor, long long frame) {
    mTransformManager.setAnchorAtTime(anchor, frame);
    markParentContentDirty();
}

void RenderLayer::setPositionAtTime(const Vec3& position, long long frame) {
    mTransformManager.setPositionAtTime(position, frame);
    markParentContentDirty();
}

void RenderLayer::setScaleAtTime(const Vec3& scale, long long frame) {
    mTransformManager.setScaleAtTime(scale, frame);
    markParentContentDirty();
}

void RenderLayer::setRotationAtTime(const Vec3& degrees, long long frame) {
    mTransformManager.setRotationAtTime(degrees, frame);
    markParentContentDirty();
}

void RenderLayer::setAlphaAtTime(float alpha, long long frame) {
    mTransformManager.setAlphaAtTime(alpha, frame);
    markParentContentDirty();
}

void RenderLayer::setTransformAtTime(const Vec3& anchor, const Vec3& position, const Vec3& rotation,
                                     const Vec3& scale, long long frame) {
    // The four values go into one record for the frame; opacity is not touched. If no record can
    // be had the values are dropped, yet the parent is still marked dirty.
    TransformManager::TransformData* data = mTransformManager.createDataAtTime(frame);
    if (data != nullptr) {
        data->setAnchor(anchor);
        data->setPosition(position);
        data->setRotation(rotation);
        data->setScale(scale);
    }
    markParentContentDirty();
}

void RenderLayer::applyNewTransform(const rapidjson::Value& value, bool atCurrentTime) {
    if (atCurrentTime) {
        // The frame is counted from the layer's start: at 30 fps with a start of 1 s, composition
        // time 1.5 s is frame 15 here. The other branch loads the data without tying it to a
        // frame.
        mTransformManager.loadNewData(value, currentLocalTime().frame(false));
    } else {
        mTransformManager.load(value, nullptr);
    }
    markParentContentDirty();
}

} // namespace Core
} // namespace Orvane
