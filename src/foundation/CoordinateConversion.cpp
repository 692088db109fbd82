/*
 * Re-expresses a transform in the other coordinate convention by multiplying it with one frame
 * matrix on each side; the two directions swap these matrices.
 */
#include "foundation/CoordinateConversion.h"

namespace Orvane {
namespace Core {

namespace {

// Rows (1,0,0,w/2), (0,-1,0,h/2), (0,0,-1,0), (0,0,0,1).
Mat4 glToComposition(float w, float h) {
    // For 1920 x 1080, (0, 0) maps to (960, 540).
    Mat4 m(true);
    m.set(1.0f, 0.0f, 0.0f, w / 2.0f, 0.0f, -1.0f, 0.0f, h / 2.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
          1.0f);
    return m;
}

} // namespace

Mat4 ConvertCoordinateFrom2DTo3D(const Mat4& m, float w, float h) {
    return Mat4::getAEToGLConversionMatrix(w, h) * m * glToComposition(w, h);
}

Mat4 ConvertCoordinateFrom3DTo2D(const Mat4& m, float w, float h) {
    return glToComposition(w, h) * m * Mat4::getAEToGLConversionMatrix(w, h);
}

} // namespace Core
} // namespace Orvane
