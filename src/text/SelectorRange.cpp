/*
 * Gives each character a weight by how much of its slot lies inside a range. Parsing fills one
 * baked track per value and sets mCurrent to the first entries; the prepare calls move mCurrent to
 * a frame, and readValue works from mCurrent, the unit and the random switch. mChanged starts
 * true, gathers changes over the prepare calls and is cleared by readValue, so changed() has to be
 * asked before the weights are read.
 */
#include "text/SelectorRange.h"
#include "foundation/JsonRead.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

namespace Orvane {
namespace Core {

namespace {

// Seeds are whole numbers: truncated toward zero, held to 32 bits.
bool readSeed(const rapidjson::Value& v, const int32_t*, int32_t& out) {
    if (!v.IsNumber()) {
        return false;
    }
    out = BakedTrack<int32_t>::clampToInt32(v.GetDouble());
    return true;
}

template <typename T>
void takeFirst(const BakedTrack<T>& track, T& current) {
    // An empty track leaves the value as it is, so a selector without "end" still ends at 100.
    if (!track.empty()) {
        current = track.front();
    }
}

} // namespace

SelectorRange::SelectorRange(const rapidjson::Value& value) : BaseSelector(Range) {
    parse(value);
}

void SelectorRange::parse(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        if (std::strcmp(name, "start") == 0) {
            mStartTrack.parse(it->value, BakedEntry::number);
        } else if (std::strcmp(name, "end") == 0) {
            mEndTrack.parse(it->value, BakedEntry::number);
        } else if (std::strcmp(name, "offset") == 0) {
            mOffsetTrack.parse(it->value, BakedEntry::number);
        } else if (std::strcmp(name, "options") == 0 && it->value.IsObject()) {
            parseOptions(it->value);
        }
    }
    // The first entries make the selector readable before a frame is prepared. For one that is not
    // animated they are the final values, because both prepare calls return early.
    takeFirst(mStartTrack, mCurrent.start);
    takeFirst(mEndTrack, mCurrent.end);
    takeFirst(mOffsetTrack, mCurrent.offset);
    if (!mModeTrack.empty()) {
        mCurrent.mode = static_cast<MixMode>(mModeTrack.front());
    }
    takeFirst(mAmountTrack, mCurrent.amount);
    takeFirst(mRandomSeedTrack, mCurrent.randomSeed);
    // The seed track alone does not make a selector move.
    mAnimated = mStartTrack.size() >= 2 || mEndTrack.size() >= 2 || mOffsetTrack.size() >= 2 ||
                mModeTrack.size() >= 2 || mAmountTrack.size() >= 2;
}

void SelectorRange::parseOptions(const rapidjson::Value& options) {
    for (auto it = options.MemberBegin(); it != options.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        const rapidjson::Value& v = it->value;
        int n = 0;
        // A unit or basis that is not whole matches none of the names further down either, so the
        // member keeps its value.
        if (std::strcmp(name, "unit") == 0 && Json::whole(v, n)) {
            mUnit = n;
        } else if (std::strcmp(name, "basis") == 0 && Json::whole(v, n)) {
            mBasis = n;
        } else if (std::strcmp(name, "mode") == 0) {
            mModeTrack.parse(v, BakedEntry::integer);
        } else if (std::strcmp(name, "amount") == 0) {
            mAmountTrack.parse(v, BakedEntry::number);
        } else if (std::strcmp(name, "random") == 0 && v.IsBool()) {
            mRandom = v.GetBool();
        } else if (std::strcmp(name, "random_seed") == 0) {
            mRandomSeedTrack.parse(v, readSeed);
        }
    }
}

template <typename Advance>
void SelectorRange::advanceAll(Advance advance) {
    bool changed = advance(mStartTrack, mCurrent.start, true);
    // The |= runs every advance even after one has reported a change; a short-circuiting || would
    // leave the later values at the old frame.
    changed |= advance(mEndTrack, mCurrent.end, true);
    changed |= advance(mOffsetTrack, mCurrent.offset, true);
    int32_t mode = mCurrent.mode;
    // Modes name a kind and are never blended.
    changed |= advance(mModeTrack, mode, false);
    mCurrent.mode = static_cast<MixMode>(mode);
    changed |= advance(mAmountTrack, mCurrent.amount, true);
    // The seed has no effect unless the order is random, so a moving seed then reports no change.
    if (mRandom) {
        changed |= advance(mRandomSeedTrack, mCurrent.randomSeed, true);
    }
    // Earlier changes are kept, so several prepare calls before one read do not lose any.
    mChanged = mChanged || changed;
}

void SelectorRange::prepareForFrame(long long frame) {
    if (!mAnimated) {
        return;
    }
    // The blend flag goes unused: a whole frame is looked up without a fraction.
    advanceAll([frame](const auto& track, auto& current, bool) { return advanceTrack(track, frame, current); });
}

void SelectorRange::prepareForFloatFrame(double frame) {
    if (!mAnimated) {
        return;
    }
    advanceAll([frame](const auto& track, auto& current, bool blended) {
        return advanceTrackFloat(track, frame, current, blended);
    });
}

std::vector<float> SelectorRange::readValue(unsigned count) {
    mChanged = false;
    std::vector<float> weights(count, 0.0f);
    if (count == 0) {
        return weights;
    }
    const float a = mCurrent.amount / 100.0f;
    float s = mCurrent.start + mCurrent.offset;
    float e = mCurrent.end + mCurrent.offset;
    float w = 1.0f;
    // With unit 1 the text spans 0 to 1 and each slot is 1 / count wide; otherwise a slot is 1
    // wide and start and end count characters.
    if (mUnit == 1) {
        s /= 100.0f;
        e /= 100.0f;
        w = 1.0f / static_cast<float>(count);
    }
    // A start beyond the end describes the same range; the overlaps below rely on s <= e.
    if (s > e) {
        std::swap(s, e);
    }
    // Partly covered slots get their covered share. With 4 characters, start 10, end 60 and amount
    // 100, s is 0.1, e is 0.6 and w is 0.25: the weights are 0.15 / 0.25 = 0.6, then 1, then 0.1 /
    // 0.25 = 0.4, then 0.
    for (unsigned i = 0; i < count; ++i) {
        const float lo = w * static_cast<float>(i);
        const float hi = w * static_cast<float>(i + 1);
        float weight = a;
        if (lo < s && hi > s) {
            // The e - s limit serves a range that begins and ends inside one slot, where hi - s
            // would reach past its end.
            weight = std::min(hi - s, e - s) / w * a;
        } else if (lo < e && hi > e) {
            weight = std::min(e - lo, e - s) / w * a;
        } else if (s >= hi || lo >= e) {
            weight = 0.0f;
        }
        weights[i] = weight;
    }
    if (mRandom) {
        // The swaps depend only on the seed and the count, so while both stay the same, a moving
        // range reaches the characters in one steady order.
        shuffle(weights, static_cast<uint32_t>(mCurrent.randomSeed));
    }
    return weights;
}

void SelectorRange::shuffle(std::vector<float>& weights, uint32_t seed) {
    if (weights.size() < 2) {
        return;
    }
    std::mt19937 generator(seed);
    const size_t count = weights.size();
    // Each step picks the entry for place k from those not yet placed, itself included; the last
    // one needs no draw.
    for (size_t k = 0; k + 1 < count; ++k) {
        const uint64_t d = count - 1 - k;
        uint64_t mask = 1;
        // Finds the smallest all-ones mask that covers d: for d = 4 it grows to 8 and becomes 7.
        while (mask <= d) {
            mask <<= 1;
        }
        mask -= 1;
        uint64_t j = 0;
        do {
            // Draws above d are thrown away, not wrapped, which keeps the choices equally likely.
            // Any change to the number of draws alters the order that a given seed produces.
            j = static_cast<uint64_t>(generator()) & mask;
        } while (j > d);
        if (j != 0) {
            std::swap(weights[k], weights[k + j]);
        }
    }
}

} // namespace Core
} // namespace Orvane
