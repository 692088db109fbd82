#pragma once

#include "foundation/Mat4.h"

namespace Orvane {
namespace Core {

// Moves a transform between composition coordinates of a w x h frame
// (origin top-left, y down) and the centred GL convention (origin in the
// middle, y up). Layer transforms and shapes both need it, so it lives here,
// below either of them.
Mat4 ConvertCoordinateFrom2DTo3D(const Mat4& m, float w, float h);
Mat4 ConvertCoordinateFrom3DTo2D(const Mat4& m, float w, float h);

} // namespace Core
} // namespace Orvane
