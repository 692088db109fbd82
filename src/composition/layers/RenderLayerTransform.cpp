// Layer world transforms: own, parented, collapsed and camera matrices in the
// composition (AE) and centred GL conventions, point mapping and opacity.

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"

namespace Orvane {
namespace Core {

long long RenderLayer::currentFrame() {
    return mParentComp != nullptr ? mParentComp->currentLocalTime().frame(false) : 0;
}

float RenderLayer::compWidth() const {
    return mParentComp != nullptr ? static_cast<float>(mParentComp->width(false)) : 0.0f;
}

float RenderLayer::compHeight() const {
    return mParentComp != nullptr ? static_cast<float>(mParentComp->height(false)) : 0.0f;
}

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
    return table * mLocalAETransform;
}

Mat4 RenderLayer::getAETransform2dInternal(long long frame, bool withAnchorOffset) {
    const Mat4 table = withAnchorOffset ? mTransformManager.aetransformWithAnchorOffset(frame, true)
                                        : mTransformManager.aetransform(frame, true);
    return table * mLocalAETransform;
}

Mat4 RenderLayer::getCurrentWorldTransformInternal(bool withAnchorOffset) {
    if (mIsCamera) {
        return cameraView(getCurrentWorldAETransformInternal(withAnchorOffset));
    }
    const Mat4 local = getTransformInternal(currentFrame(), withAnchorOffset);
    RenderLayer* parent = worldParent();
    if (parent == nullptr) {
        return local;
    }
    const Mat4 p = parent->is3D() && !is3D() ? parent->getCurrentWorldTransform2dInternal(false)
                                             : parent->getCurrentWorldTransformInternal(false);
    return p * local;
}

Mat4 RenderLayer::getCurrentWorldAETransformInternal(bool withAnchorOffset) {
    const Mat4 local = getAETransformInternal(currentFrame(), withAnchorOffset);
    RenderLayer* parent = worldParent();
    if (parent == nullptr) {
        return local;
    }
    const Mat4 p = parent->is3D() && !is3D() ? parent->getCurrentWorldAETransform2dInternal(false)
                                             : parent->getCurrentWorldAETransformInternal(false);
    return p * local;
}

Mat4 RenderLayer::getCurrentWorldTransform2dInternal(bool withAnchorOffset) {
    if (mIsCamera) {
        return cameraView(getCurrentWorldAETransform2dInternal(withAnchorOffset));
    }
    const Mat4 local = getTransform2dInternal(currentFrame(), withAnchorOffset);
    RenderLayer* parent = worldParent();
    return parent == nullptr ? local : parent->getCurrentWorldTransform2dInternal(false) * local;
}

Mat4 RenderLayer::getCurrentWorldAETransform2dInternal(bool withAnchorOffset) {
    const Mat4 local = getAETransform2dInternal(currentFrame(), withAnchorOffset);
    RenderLayer* parent = worldParent();
    return parent == nullptr ? local : parent->getCurrentWorldAETransform2dInternal(false) * local;
}

Mat4 RenderLayer::getWorldTransformNoCollapseInternal(long long frame, bool withAnchorOffset) {
    if (mIsCamera) {
        return cameraView(getWorldAETransformNoCollapseInternal(frame, withAnchorOffset));
    }
    const Mat4 local = getTransformInternal(frame, withAnchorOffset);
    RenderLayer* parent = linkedLayer();
    if (parent == nullptr) {
        return local;
    }
    const Mat4 p = parent->is3D() && !is3D() ? parent->getWorldTransformNoCollapse2dInternal(frame, false)
                                             : parent->getWorldTransformNoCollapseInternal(frame, false);
    return p * local;
}

Mat4 RenderLayer::getWorldAETransformNoCollapseInternal(long long frame, bool withAnchorOffset) {
    const Mat4 local = getAETransformInternal(frame, withAnchorOffset);
    RenderLayer* parent = linkedLayer();
    if (parent == nullptr) {
        return local;
    }
    const Mat4 p = parent->is3D() && !is3D() ? parent->getWorldAETransformNoCollapse2dInternal(frame, false)
                                             : parent->getWorldAETransformNoCollapseInternal(frame, false);
    return p * local;
}

Mat4 RenderLayer::getWorldTransformNoCollapse2dInternal(long long frame, bool withAnchorOffset) {
    if (mIsCamera) {
        return cameraView(getWorldAETransformNoCollapse2dInternal(frame, withAnchorOffset));
    }
    const Mat4 local = getTransform2dInternal(frame, withAnchorOffset);
    RenderLayer* parent = linkedLayer();
    return parent == nullptr ? local : parent->getWorldTransformNoCollapse2dInternal(frame, false) * local;
}

Mat4 RenderLayer::getWorldAETransformNoCollapse2dInternal(long long frame, bool withAnchorOffset) {
    const Mat4 local = getAETransform2dInternal(frame, withAnchorOffset);
    RenderLayer* parent = linkedLayer();
    return parent == nullptr ? local : parent->getWorldAETransformNoCollapse2dInternal(frame, false) * local;
}

// ---- Public forms ----

Mat4 RenderLayer::getTransform(long long frame, bool scaled) {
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
    switch (mode) {
    case kCoordinateSystemAE:
        return getWorldAETransformNoCollapse(frame, false) * p;
    case kCoordinateSystemGL:
        return getWorldTransformNoCollapse(frame, false) * p;
    default:
        return p;
    }
}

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
    RenderLayer* collapse = collapseCompLayer();
    if (collapse != nullptr) {
        alpha *= collapse->getAlpha(frame);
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
    mLocalTransform = TransformManager::ConvertCoordinateFrom2DTo3D(m, w, h);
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
        mTransformManager.loadNewData(value, currentLocalTime().frame(false));
    } else {
        mTransformManager.load(value, nullptr);
    }
    markParentContentDirty();
}

} // namespace Core
} // namespace Orvane
