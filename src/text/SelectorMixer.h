#pragma once

#include <memory>
#include <vector>

#include <rapidjson/document.h>

#include "text/BaseSelector.h"

namespace Orvane {
namespace Core {

// The selectors of one text animator and how their weights combine: the
// first replaces the all-ones start, each later one mixes in by its mode and
// clamps the result to -1 … 1.
class SelectorMixer {
public:
    SelectorMixer() = default;
    explicit SelectorMixer(const rapidjson::Value& value);

    // Replaces the selectors by a range selector for each element of the
    // array whose "type" is the integer 1; anything else is skipped.
    void loadFromJson(const rapidjson::Value& value);
    void prepareForFrame(long long frame);
    void prepareForFloatFrame(double frame);
    bool changed() const;
    // count mixed weights; all ones without selectors.
    std::vector<float> readValue(unsigned count);

    size_t selectorCount() const { return mSelectors.size(); }

private:
    std::vector<std::unique_ptr<BaseSelector>> mSelectors;
};

} // namespace Core
} // namespace Orvane
