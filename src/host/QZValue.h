#pragma once

#include <string>
#include <variant>

#include "postprocess/QZGeometry.h"

// A value handed across the host interface: a number (int or float), a
// text or a point. Geometry (QZPoint, QZSize, QZAffineTransform) is in
// double precision; the engine keeps single precision.
using QZValue = std::variant<int, float, std::string, QZPoint>;
