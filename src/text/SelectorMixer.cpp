#include "text/SelectorMixer.h"

#include <algorithm>
#include <cmath>

#include "foundation/JsonRead.h"
#include "text/SelectorRange.h"

namespace Orvane {
namespace Core {

namespace {

// Subtracting a negative weight mirrors it around -1.
float subtracted(float v) {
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
    for (const auto& element : value.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        int type = 0;
        if (!Json::wholeMember(element, "type", type) || type != BaseSelector::Range) {
            continue;
        }
        mSelectors.push_back(std::make_unique<SelectorRange>(element));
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
            case BaseSelector::Subtract: mixed = r * subtracted(v[i]); break;
            case BaseSelector::Intersect: mixed = r * v[i]; break;
            case BaseSelector::Min: mixed = std::min(r, v[i]); break;
            case BaseSelector::Max: mixed = std::max(r, v[i]); break;
            case BaseSelector::Difference: mixed = std::fabs(r - v[i]); break;
            default: continue; // unknown modes leave the result
            }
            result[i] = std::min(std::max(mixed, -1.0f), 1.0f);
        }
    }
    return result;
}

} // namespace Core
} // namespace Orvane
