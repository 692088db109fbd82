/*
 * Keeps a perspective projection in step with a camera's film size, aspect, field of view and near
 * and far planes. The setters store their value and rebuild the matrix when update is true; after
 * a call with false, the matrix stays as it was until updateProjectionMatrix runs. In
 * prepareForFrame the film follows the layer's size and the focal length loaded for that frame is
 * turned into a field of view.
 */
#include "composition/layers/RenderCameraLayer.h"

#include <cmath>
#include <memory>

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "foundation/Log.h"
#include "template/Config.h"
#include "template/TemplateDataFiles.h"

namespace Orvane {
namespace Core {

namespace {

constexpr float kDegreesPerHalfRadian = 114.59156f; // 360 / pi
constexpr float kHalfRadiansPerDegree = 0.008726646f; // pi / 360

} // namespace

RenderCameraLayer::RenderCameraLayer(RenderComp* comp) : RenderNullLayer(comp) {
    mIsCamera = true;
    setLayerType(kLayerTypeCamera, true);
    if (comp != nullptr) {
        setFilmSize(comp->width(false), comp->height(false), true);
    } else {
        updateProjectionMatrix();
    }
}

// The matrix is built from the copied values rather than copied. mFocalLength starts at 0, so that
// the first prepareForFrame of the copy applies its focal value again.
RenderCameraLayer::RenderCameraLayer(const RenderCameraLayer& other)
    : RenderNullLayer(other),
      mFov(other.mFov),
      mNear(other.mNear),
      mFar(other.mFar),
      mAspect(other.mAspect),
      mFilmWidth(other.mFilmWidth),
      mFilmHeight(other.mFilmHeight),
      mFocalValues(other.mFocalValues),
      mFocalLength(0.0f) {
    mIsCamera = true;
    setLayerType(kLayerTypeCamera, true);
    updateProjectionMatrix();
}

RenderCameraLayer::~RenderCameraLayer() = default;

void RenderCameraLayer::setFilmSize(int width, int height, bool update) {
    mFilmWidth = width;
    mFilmHeight = height;
    // A film without height has no aspect; the last one stays.
    if (height != 0) {
        mAspect = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    }
    if (update) {
        updateProjectionMatrix();
    }
}

void RenderCameraLayer::setAspect(float aspect, bool update) {
    if (aspect == mAspect) {
        return;
    }
    mAspect = aspect;
    if (update) {
        updateProjectionMatrix();
    }
}

void RenderCameraLayer::setFov(float degrees, bool update) {
    if (degrees == mFov) {
        return;
    }
    mFov = degrees;
    if (update) {
        updateProjectionMatrix();
    }
}

void RenderCameraLayer::setNearFar(float zNear, float zFar, bool update) {
    if (zNear == mNear && zFar == mFar) {
        return;
    }
    mNear = zNear;
    mFar = zFar;
    if (update) {
        updateProjectionMatrix();
    }
}

void RenderCameraLayer::setFocalLength(float focal, bool update) {
    mFocalLength = focal;
    // Half the film height over the focal length is the tangent of half the vertical angle: a
    // height of 1080 and a focal length of 1080 give atan(0.5), about 26.57 degrees, so mFov
    // becomes 53.13.
    mFov = kDegreesPerHalfRadian * std::atan(0.5f * static_cast<float>(mFilmHeight) / focal);
    if (update) {
        updateProjectionMatrix();
    }
}

float RenderCameraLayer::getFocalLength() const {
    // Derived from mFov, so it also holds after setFov: 45 degrees on a film 1080 high give 540 /
    // tan(22.5), about 1304.
    return 0.5f * static_cast<float>(mFilmHeight) / std::tan(mFov * kHalfRadiansPerDegree);
}

void RenderCameraLayer::updateProjectionMatrix() {
    // Half the height of the near plane. With mNear 1 and 45 degrees it is about 0.414, and an
    // aspect of 1.778 makes the plane about 1.473 wide.
    const float top = mNear * std::tan(mFov * kHalfRadiansPerDegree);
    const float width = mAspect * 2.0f * top;
    mProjection.setFrustum(-width / 2.0f, width / 2.0f, -top, top, mNear, mFar);
}

void RenderCameraLayer::prepareForFrame(const TimeUnit& time) {
    RenderNullLayer::prepareForFrame(time);
    const int w = width(false);
    const int h = height(false);
    // The film comes before the focal length, because setFocalLength computes the angle from
    // mFilmHeight.
    if (w != mFilmWidth || h != mFilmHeight) {
        setFilmSize(w, h, true);
    }
    if (!mFocalValues.empty()) {
        const long long frame = time.frame(false);
        // Frames before 0 take the first value and frames past the end hold the last: with 3
        // values, frame 7 reads index 2.
        size_t index = frame > 0 ? static_cast<size_t>(frame) : 0;
        if (index >= mFocalValues.size()) {
            index = mFocalValues.size() - 1;
        }
        const float focal = mFocalValues[index];
        if (focal != mFocalLength) {
            setFocalLength(focal, true);
        }
    }
}

void RenderCameraLayer::loadFromJson(const rapidjson::Value& value, Config* config) {
    RenderNullLayer::loadFromJson(value, config);
    if (!value.IsObject()) {
        return;
    }
    auto member = value.FindMember("focal");
    if (member == value.MemberEnd()) {
        return;
    }
    if (member->value.IsNumber()) {
        // One value serves the whole layer, since prepareForFrame holds the last entry.
        mFocalValues.assign(1, static_cast<float>(member->value.GetDouble()));
        return;
    }
    if (!member->value.IsString() || config == nullptr) {
        return;
    }
    rapidjson::Document document;
    // Without recursion and held to the template nesting limit.
    const bool parsed = readTemplateDataFile(config->dataFile(member->value.GetString()), document).empty();
    if (!parsed || !document.IsArray()) {
        JWLogWarn("RenderCameraLayer: focal data \"%s\" holds no array", member->value.GetString());
        return;
    }
    mFocalValues.clear();
    for (const rapidjson::Value& v : document.GetArray()) {
        if (v.IsNumber()) {
            mFocalValues.push_back(static_cast<float>(v.GetDouble()));
        }
    }
}

} // namespace Core
} // namespace Orvane
