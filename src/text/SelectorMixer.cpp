/*
 * Builds a list of selectors from a JSON array and folds their weights into one weight per
 * character. The prepare calls move all selectors to a frame, then readValue asks them one after
 * another and mixes in list order, so the order of the array affects the result. No flag is kept
 * here: changed() asks the selectors, and reading a SelectorRange clears its flag, so changed()
 * has to be asked before readValue.
 */
#include "text/SelectorMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "text/SelectorRange.h"

namespace Orvane {
namespace Core {

namespace {

// A selector's "type" as written: a number or a short text.
std::string writtenSelectorType(const rapidjson::Value& type) {
    if (type.IsNumber()) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", type.GetDouble());
        return text;
    }
    if (type.IsString()) {
        // At most 20 bytes are quoted, so a long text cannot swell the log line.
        return "\"" + std::string(type.GetString(), std::min<size_t>(type.GetStringLength(), 20)) + "\"";
    }
    return type.IsNull() ? "null" : type.IsBool() ? "a boolean" : type.IsArray() ? "an array" : "an object";
}

// Subtracting a negative weight mirrors it around -1.
float subtracted(float v) {
    // 0.25 gives 0.75 and -0.25 gives -0.75; zero counts as positive and gives 1, so a weightless
    // character is left fully affected.
    return v >= 0.0f ? 1.0f - v : -1.0f - v;
}

} // namespace

SelectorMixer::SelectorMixer(const rapidjson::Value& value) {
    loadFromJson(value);
}

void SelectorMixer::loadFromJson(const rapidjson::Value& value) {
    mSelectors.clear();
    if (!value.IsArray()) {
        return;
    }
    // The types of the selectors skipped, as written.
    std::string skipped;
    for (const auto& element : value.GetArray()) {
        if (!element.IsObject()) {
            // Elements that are not objects are dropped without a trace; the warning below names
            // only objects with an unusable type.
            continue;
        }
        int type = 0;
        if (!Json::wholeMember(element, "type", type) || type != BaseSelector::Range) {
            const rapidjson::Value* written = Json::member(element, "type");
            skipped += std::string(skipped.empty() ? "" : ", ") +
                       (written == nullptr ? std::string("none") : writtenSelectorType(*written));
            continue;
        }
        mSelectors.push_back(std::make_unique<SelectorRange>(element));
    }
    // Without a selector the animator acts on every character all the time,
    // which a selector of another type was surely not meant to do.
    if (!skipped.empty()) {
        JWLogWarn("Text animator: selectors of \"type\" %s skipped (1, a range, is the only type)%s",
                  skipped.c_str(), mSelectors.empty() ? "; the animator applies to every character" : "");
    }
}

void SelectorMixer::prepareForFrame(long long frame) {
    for (auto& selector : mSelectors) {
        selector->prepareForFrame(frame);
    }
}

void SelectorMixer::prepareForFloatFrame(double frame) {
    for (auto& selector : mSelectors) {
        selector->prepareForFloatFrame(frame);
    }
}

bool SelectorMixer::changed() const {
    // Stops at the first selector that moved.
    return std::any_of(mSelectors.begin(), mSelectors.end(),
                       [](const std::unique_ptr<BaseSelector>& s) { return s->changed(); });
}

std::vector<float> SelectorMixer::readValue(unsigned count) {
    std::vector<float> result(count, 1.0f);
    bool first = true;
    for (auto& selector : mSelectors) {
        const BaseSelector::MixMode mode = selector->getMixMode();
        const std::vector<float> v = selector->readValue(count);
        if (first) {
            // The first selector is never clamped.
            for (unsigned i = 0; i < count; ++i) {
                // Only Subtract matters for the first selector, as there is nothing to mix with
                // yet. A weight of 1.5, from an amount of 150, passes through here unchanged.
                result[i] = mode == BaseSelector::Subtract ? subtracted(v[i]) : v[i];
            }
            first = false;
            continue;
        }
        for (unsigned i = 0; i < count; ++i) {
            const float r = result[i];
            float mixed = r;
            switch (mode) {
            case BaseSelector::Add: mixed = r + v[i]; break;
            // Subtract scales rather than takes away: 0.8 mixed with a weight of 0.25 gives 0.8 *
            // 0.75 = 0.6.
            case BaseSelector::Subtract: mixed = r * subtracted(v[i]); break;
            case BaseSelector::Intersect: mixed = r * v[i]; break;
            case BaseSelector::Min: mixed = std::min(r, v[i]); break;
            case BaseSelector::Max: mixed = std::max(r, v[i]); break;
            case BaseSelector::Difference: mixed = std::fabs(r - v[i]); break;
            // This continues the character loop and so passes over the clamp too: a first weight
            // of 1.5 stays 1.5.
            default: continue; // unknown modes leave the result
            }
            // Clamping after each selector, not once at the end, makes the steps depend on each
            // other: 0.8 + 0.5 is cut to 1, and an Intersect by 0.5 then gives 0.5, not 0.65.
            result[i] = std::min(std::max(mixed, -1.0f), 1.0f);
        }
    }
    return result;
}

} // namespace Core
} // namespace Orvane
