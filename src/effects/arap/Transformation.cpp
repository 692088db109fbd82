/*
 * Keeps a matrix and its inverse in step. Each method inverts a copy of m before touching either
 * member, so a failed inversion leaves both as they were.
 */
#include "effects/arap/Transformation.h"

namespace Orvane {
namespace Core {
namespace ARAP {

bool Transformation::addMatrix(const Matrix& m) {
    Matrix undo = m;
    if (undo.invert() != 0) {
        return false;
    }
    forward.multiply(m);
    undo.multiply(inverse);
    inverse = undo;
    return true;
}

bool Transformation::addMatrixPremultiply(const Matrix& m) {
    Matrix undo = m;
    if (undo.invert() != 0) {
        return false;
    }
    // multiply puts its argument on the right, so m has to be the receiver here.
    Matrix product = m;
    product.multiply(forward);
    forward = product;
    inverse.multiply(undo);
    return true;
}

} // namespace ARAP
} // namespace Core
} // namespace Orvane
