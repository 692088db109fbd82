#include "media/QZPixelData.h"

#include <cstdlib>

namespace Orvane {
namespace Core {

QZPixelData::~QZPixelData() {
    if (mData != nullptr) {
        std::free(mData);
    }
}

int64_t QZPixelData::frameSize(int width, int height, ColorFormat format) {
    const int64_t pixels = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    return pixels * (format == ColorFormatRGB ? 3 : 4);
}

} // namespace Core
} // namespace Orvane
