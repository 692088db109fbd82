/*
 * Runs FriBidi over one paragraph of UTF-32 text and turns embedding levels into a left-to-right
 * drawing order. textVisualOrder takes its levels as an argument, so a paragraph can be levelled
 * once and then ordered line by line. Nothing is kept between calls.
 */
#include "text/TextBidi.h"

#include <fribidi.h>

#include <algorithm>
#include <limits>

namespace Orvane {
namespace Core {

uint8_t textBidiLevels(const std::vector<uint32_t>& characters, std::vector<uint8_t>& levels) {
    const size_t count = characters.size();
    levels.assign(count, 0);
    if (count == 0 || count > static_cast<size_t>(std::numeric_limits<FriBidiStrIndex>::max())) {
        return 0;
    }
    const FriBidiStrIndex length = static_cast<FriBidiStrIndex>(count);
    std::vector<FriBidiChar> text(characters.begin(), characters.end());
    std::vector<FriBidiCharType> types(count);
    std::vector<FriBidiBracketType> brackets(count);
    std::vector<FriBidiLevel> resolved(count);
    fribidi_get_bidi_types(text.data(), length, types.data());
    fribidi_get_bracket_types(text.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // A zero return means failure; the levels then stay at the 0 assigned above, which matches the
    // returned paragraph level.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            resolved.data()) == 0) {
        return 0;
    }
    const uint8_t paragraph = FRIBIDI_IS_RTL(direction) ? 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        // A negative level would wrap to a large number in the cast, so the paragraph's level
        // stands in for it.
        levels[i] = resolved[i] >= 0 ? static_cast<uint8_t>(resolved[i]) : paragraph;
    }
    return paragraph;
}

std::vector<size_t> textVisualOrder(const std::vector<uint8_t>& levels) {
    std::vector<size_t> order(levels.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    uint8_t highest = 0;
    uint8_t lowestOdd = std::numeric_limits<uint8_t>::max();
    for (const uint8_t level : levels) {
        highest = std::max(highest, level);
        if (level % 2 == 1) {
            lowestOdd = std::min(lowestOdd, level);
        }
    }
    // Levels 0 1 1 2 2 start as 0 1 2 3 4; level 2 gives 0 1 2 4 3, then level 1 gives 0 3 4 2 1.
    // With no odd level, lowestOdd stays 255 and nothing is reversed.
    for (unsigned level = highest; level >= lowestOdd && level > 0; --level) {
        size_t i = 0;
        while (i < order.size()) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < order.size() && levels[order[end]] >= level) {
                ++end;
            }
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    return order;
}

uint32_t textMirrored(uint32_t c) {
    FriBidiChar mirrored = 0;
    return fribidi_get_mirror_char(c, &mirrored) ? static_cast<uint32_t>(mirrored) : 0;
}

} // namespace Core
} // namespace Orvane
