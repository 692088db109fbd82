/*
 * Gives warp effects their sizes, projections and limits without keeping any state: each call asks
 * the effect's manager, the layer or the GL context for the value it needs at that moment. The one
 * memory between calls is the `logged` flag that the caller owns and passes to fitsTexture.
 */
#include "effects/WarpEffectSupport.h"

#include <cmath>

#include <rapidjson/document.h>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Affine.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"

namespace Orvane {
namespace Core {

float WarpEffectSupport::scaled(const RenderEffect& effect, float value) {
    return effect.manager() != nullptr ? effect.manager()->getRenderSettings().convertByResolutionRatio(value)
                                       : value;
}

Vec2 WarpEffectSupport::scaled(const RenderEffect& effect, const Vec2& value) {
    return effect.manager() != nullptr ? effect.manager()->getRenderSettings().convertByResolutionRatio(value)
                                       : value;
}

Vec2i WarpEffectSupport::scaled(const RenderEffect& effect, const Vec2i& value) {
    return effect.manager() != nullptr ? effect.manager()->getRenderSettings().convertByResolutionRatio(value)
                                       : value;
}

Mat4 WarpEffectSupport::centredProjection(int width, int height) {
    Mat4 projection;
    // Halving in float keeps the half pixel of odd sizes: a width of 101 spans -50.5 to 50.5.
    const float w = static_cast<float>(width) * 0.5f;
    const float h = static_cast<float>(height) * 0.5f;
    projection.setOrtho(-w, w, h, -h, -1.0f, 100.0f);
    return projection;
}

bool WarpEffectSupport::keepsLayerSize(const RenderLayer* layer) {
    return layer != nullptr && (layer->isCollapse() || layer->isAdjustmentLayer());
}

bool WarpEffectSupport::readNumbers(const rapidjson::Value& array, size_t count, float* out) {
    if (!array.IsArray() || array.Size() != count) {
        return false;
    }
    // The whole array is checked before the first write, so a bad last element cannot leave `out`
    // half filled.
    for (const rapidjson::Value& element : array.GetArray()) {
        if (!element.IsNumber()) {
            return false;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(array[static_cast<rapidjson::SizeType>(i)].GetDouble());
    }
    return true;
}

float WarpEffectSupport::edgeWidth(RenderLayer* layer, bool scaled) {
    if (layer == nullptr) {
        return 1.0f;
    }
    const float scale = layer->getCurrentWorldTransform(scaled).getAffine().averageScale();
    if (!std::isfinite(scale) || scale <= 0.0f) {
        return 0.0f;
    }
    // An average scale of 2 gives 0.5 and one of 0.25 gives 4. A tiny positive scale such as 1e-39
    // passes the check above, but its reciprocal overflows to infinity, hence the second test.
    const float width = 1.0f / scale;
    return std::isfinite(width) ? width : 0.0f;
}

int WarpEffectSupport::largestTexture() {
    int maxSize = 0;
    Driver::GL()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return maxSize;
}

bool WarpEffectSupport::fitsTexture(int width, int height, const char* name, bool& logged) {
    const int maxSize = largestTexture();
    // A limit of 0 means it could not be read, and then any size passes. With a limit of 4096,
    // 5000 x 100 fails on its width alone.
    if (maxSize <= 0 || (width <= maxSize && height <= maxSize)) {
        return true;
    }
    if (!logged) {
        JWLogWarn("(%s) area %d x %d exceeds the largest texture (%d); the frame is not drawn.", name, width,
                  height, maxSize);
        logged = true;
    }
    return false;
}

} // namespace Core
} // namespace Orvane
