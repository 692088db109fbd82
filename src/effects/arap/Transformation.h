#pragma once

#include "effects/arap/Matrix.h"

namespace Orvane {
namespace Core {
namespace ARAP {

// An affine map kept together with its inverse, built from matrices that
// Matrix::invert() can undo.
class Transformation {
public:
    // forward = forward · m, inverse = m⁻¹ · inverse; false, unchanged,
    // when m cannot be inverted.
    bool addMatrix(const Matrix& m);
    // forward = m · forward, inverse = inverse · m⁻¹; false when m cannot
    // be inverted.
    bool addMatrixPremultiply(const Matrix& m);

    Matrix forward;
    Matrix inverse;
};

} // namespace ARAP
} // namespace Core
} // namespace Orvane
