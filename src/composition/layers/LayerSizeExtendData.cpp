/*
 * Starts a layer's size tracking over, from a given size or the stored source size.
 */
#include "composition/layers/LayerSizeExtendData.h"

namespace Orvane {
namespace Core {

void LayerSizeExtendData::reset(const Vec2i& size) {
    mSourceSize = size;
    mSize = size;
    mLastSize = size;
    mOffset = Vec2();
    mStepOffset = Vec2();
}

void LayerSizeExtendData::resetToSourceSize() {
    mSize = mSourceSize;
    mLastSize = mSourceSize;
    mOffset = Vec2();
    mStepOffset = Vec2();
}

// Changes neither mSize nor mLastSize; a later resetToSourceSize() copies the value into them.
void LayerSizeExtendData::setSourceSize(const Vec2i& size) {
    mSourceSize = size;
}

} // namespace Core
} // namespace Orvane
