#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvane {
namespace Core {

// The Unicode bidirectional algorithm (FriBidi) for text laid out left to
// right in cells: the embedding level of each character of a paragraph,
// and the visual order of a line's cells.

// Fills `levels` (one per character) for one paragraph, its direction
// taken from its first strong character; returns the paragraph's level
// (0 left to right, 1 right to left). All levels are the paragraph's when
// the algorithm cannot run.
uint8_t textBidiLevels(const std::vector<uint32_t>& characters, std::vector<uint8_t>& levels);

// The order in which a line's cells are drawn from the left, as indices
// into `levels` (the cells' levels in logical order, whitespace at the
// line's end already at the paragraph's level): every run at each level
// from the highest down to the lowest odd one reversed.
std::vector<size_t> textVisualOrder(const std::vector<uint8_t>& levels);

// The character drawn for `c` in a right-to-left run: its mirror image
// ("(" for ")", "«" for "»"), or 0 when it has none.
uint32_t textMirrored(uint32_t c);

} // namespace Core
} // namespace Orvane
