/*
 * Cuts UTF-8 text into clusters, one for each call to textClusterAt. That function decodes a base
 * character with textCharacterAt, then decodes onward from the cluster's growing end until a
 * character doesn't attach. Malformed bytes still yield a length, so a caller stepping by it moves
 * on through damaged text. Nothing is kept between calls, so each must start on a cluster
 * boundary.
 */
#include "text/TextClusters.h"

#include <hb.h>

#include <algorithm>

#include "foundation/StringUtil.h"

namespace Orvane {
namespace Core {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(uint32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

hb_unicode_general_category_t categoryOf(uint32_t c) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

// Characters that attach to the character before them: combining marks,
// the zero-width (non-)joiners, emoji modifiers and tag characters.
// Variation selectors are non-spacing marks.
bool extendsCluster(uint32_t c) {
    // None of these has a mark category, so the switch below would miss them.
    if (c == 0x200C || c == kZeroWidthJoiner || (c >= 0x1F3FB && c <= 0x1F3FF) ||
        (c >= 0xE0020 && c <= 0xE007F)) {
        return true;
    }
    switch (categoryOf(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t textCharacterAt(const char* text, size_t remaining, size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t ones = 0;
    // Counts the lead byte's one bits: 0xE2 (11100010) gives 3. The bound of 8 ends the count on
    // 0xFF.
    while (ones < 8 && (lead & (0x80u >> ones)) != 0) {
        ++ones;
    }
    // Set before any check, so the malformed returns below report a length too.
    length = std::min(std::min<size_t>(std::max<size_t>(ones, 1), 4), remaining);
    if (ones == 0) {
        return lead;
    }
    // One bit alone is a continuation byte without a lead; a length short of the count means the
    // text ends inside the character.
    if (ones == 1 || ones > 4 || length != ones) {
        return kReplacement;
    }
    // Keeps the lead's payload bits: E2 82 AC starts as 2, then becomes 0x82 and 0x20AC.
    uint32_t c = lead & (0x7Fu >> ones);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    // Indexed by length. C0 80 decodes to 0, below 0x80, so it is refused as overlong.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return kReplacement;
    }
    return c;
}

std::string textUtf8(uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
    }
    return StringUtil::UnicodeToUTF8(std::wstring(1, static_cast<wchar_t>(c)));
}

TextCluster textClusterAt(const char* text, size_t remaining) {
    TextCluster cluster;
    size_t length = 0;
    cluster.base = textCharacterAt(text, remaining, length);
    cluster.length = length;
    cluster.drawnLength = length;
    // Controls (line feeds, tabs) stand alone; marks after one start a
    // cluster of their own.
    if (cluster.base < 0x20 || (cluster.base >= 0x7F && cluster.base < 0xA0)) {
        return cluster;
    }
    uint32_t previous = cluster.base;
    size_t extenders = 0;
    while (cluster.length < remaining) {
        size_t next = 0;
        const uint32_t c = textCharacterAt(text + cluster.length, remaining - cluster.length, next);
        // An emoji after a zero-width joiner, and the second of a pair of
        // regional indicators (a flag), join the cluster too.
        const bool joined =
            extendsCluster(c) ||
            (previous == kZeroWidthJoiner && categoryOf(c) == HB_UNICODE_GENERAL_CATEGORY_OTHER_SYMBOL) ||
            (isRegionalIndicator(cluster.base) && isRegionalIndicator(c) && cluster.length == 4);
        // U+FFFD is itself an "other symbol", so without the second test malformed bytes would
        // join after a zero-width joiner.
        if (!joined || c == kReplacement) {
            break;
        }
        cluster.length += next;
        // With 32 extenders, drawnLength stops after the 30th and dropped ends at 2, while length
        // covers them all.
        if (++extenders <= kMaxClusterExtenders) {
            cluster.drawnLength = cluster.length;
        } else {
            ++cluster.dropped;
        }
        previous = c;
    }
    return cluster;
}

} // namespace Core
} // namespace Orvane
