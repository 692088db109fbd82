#pragma once

#include <cstddef>

namespace Orvane {
namespace Core {

// The first 10,021 significant decimal digits of pi ("3" and 10,020
// decimals): the fixed pseudo-random source of the transition kit's shake.
class TransitionKitDigits {
public:
    TransitionKitDigits() = delete;

    static constexpr size_t kCount = 10021;
    // kCount digit characters and a NUL.
    static const char kDigits[kCount + 1];
};

} // namespace Core
} // namespace Orvane
