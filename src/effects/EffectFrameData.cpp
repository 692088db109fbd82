/*
 * Turns the "data" of colour effects and styles, written inline or in a data file, into lists of
 * frames or single floats. A caller takes the member with dataOf, loads it once with readArrays or
 * readNumbers, then picks colours and blend modes out of a frame by index. Malformed entries are
 * dropped while loading, so the later lookups do no bounds checks and rely on the count given at
 * load time.
 */
#include "effects/EffectFrameData.h"

#include <string>

#include <rapidjson/document.h>

#include "composition/effects/RenderLayerStyle.h"
#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "foundation/Log.h"

namespace Orvane {
namespace Core {

namespace {

// Tested on the double, before any cast: converting an out-of-range double to int is undefined.
// NaN fails both comparisons and counts as unknown; 2.7 passes and is later cut to mode 2.
bool knownBlendMode(double mode) {
    return mode >= 0.0 && mode < static_cast<double>(kBlendModeCount);
}

// On failure `frame` may hold the numbers read so far, so use it only after true. Elements beyond
// `count` are ignored.
bool readFrame(const rapidjson::Value& value, size_t count, EffectFrameData::Frame& frame) {
    if (!value.IsArray() || value.Size() < count) {
        return false;
    }
    frame.clear();
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!value[i].IsNumber()) {
            return false;
        }
        frame.push_back(value[i].GetDouble());
    }
    return true;
}

bool readFile(const rapidjson::Value& data, Config* config, rapidjson::Document& document) {
    if (!data.IsString()) {
        return false;
    }
    const std::string name(data.GetString(), data.GetStringLength());
    return EffectDataFile::read(config, name, document) && document.IsArray();
}

} // namespace

// The frame must hold at least first + 4 numbers; nothing is checked here.
Color EffectFrameData::colorAt(const Frame& frame, size_t first) {
    return Color(static_cast<float>(frame[first]), static_cast<float>(frame[first + 1]),
                 static_cast<float>(frame[first + 2]), static_cast<float>(frame[first + 3]));
}

BlendMode EffectFrameData::blendModeAt(const Frame& frame, size_t index) {
    const double mode = frame[index];
    if (!knownBlendMode(mode)) {
        return BlendModeNormal;
    }
    return static_cast<BlendMode>(static_cast<int>(mode));
}

void EffectFrameData::warnUnknownBlendModes(const std::vector<Frame>& frames, size_t index,
                                            const RenderLayerStyle& style) {
    for (const Frame& frame : frames) {
        if (!knownBlendMode(frame[index])) {
            const auto* layer = dynamic_cast<const RenderLayer*>(style.parent());
            JWLogWarn("%s of layer %s: blend mode %g is none of 0 to %d; the style blends as Normal",
                      style.matchName().c_str(), layer != nullptr ? layer->layerID().c_str() : "",
                      frame[index], kBlendModeCount - 1);
            return;
        }
    }
}

// The pointer refers into `object` and is valid only while that value lives unchanged.
const rapidjson::Value* EffectFrameData::dataOf(const rapidjson::Value& object) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto member = object.FindMember("data");
    return member != object.MemberEnd() ? &member->value : nullptr;
}

std::vector<EffectFrameData::Frame> EffectFrameData::readArrays(const rapidjson::Value& data, Config* config,
                                                                size_t count) {
    std::vector<Frame> frames;
    Frame frame;
    if (data.IsArray()) {
        if (readFrame(data, count, frame)) {
            frames.push_back(frame);
        }
        return frames;
    }
    rapidjson::Document document;
    if (!readFile(data, config, document)) {
        return frames;
    }
    // A skipped entry leaves no gap, so later frames move up: with count 2, [[1,2],[3],[4,5]]
    // gives two frames, and [4,5] has index 1.
    for (const rapidjson::Value& element : document.GetArray()) {
        if (readFrame(element, count, frame)) {
            frames.push_back(frame);
        }
    }
    return frames;
}

std::vector<float> EffectFrameData::readNumbers(const rapidjson::Value& data, Config* config) {
    std::vector<float> values;
    if (data.IsNumber()) {
        values.push_back(static_cast<float>(data.GetDouble()));
        return values;
    }
    rapidjson::Document document;
    if (!readFile(data, config, document)) {
        return values;
    }
    for (const rapidjson::Value& element : document.GetArray()) {
        if (element.IsNumber()) {
            values.push_back(static_cast<float>(element.GetDouble()));
        }
    }
    return values;
}

} // namespace Core
} // namespace Orvane
