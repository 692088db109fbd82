#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "composition/effects/RenderEffect.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

class RenderComp;
class RenderLayer;

// Stream type of a template parameter: what one of its values holds.
enum JW_AEGP_StreamType : int32_t {
    kStreamTypeNone = 0,
    kStreamType3DSpatial = 1, // three floats
    kStreamType3D = 2,        // three floats
    kStreamType2DSpatial = 3, // two floats
    kStreamType2D = 4,        // two floats
    kStreamType1D = 5,        // one float
    kStreamTypeColor = 6,     // r, g, b, a
    kStreamTypeArbitrary = 7, // no value
    kStreamTypeMarker = 8,    // no value
    kStreamTypeLayerID = 9,   // text
    kStreamTypeInteger = 10,  // 32-bit integer
};

// One value of a parameter: 512 bytes, zero-filled on construction and
// copied whole. The members overlay from the first byte.
union ParameterValue {
    static constexpr size_t kTextCapacity = 512;

    ParameterValue();

    // Types 1 to 5 use the first three, two or one; type 6 all four.
    float floats[4];
    // Type 9: NUL-terminated, at most kTextCapacity - 1 bytes.
    char text[kTextCapacity];
    // Type 10.
    int32_t integer;

    Color color() const { return Color(floats[0], floats[1], floats[2], floats[3]); }
    // The text up to its NUL (or the whole buffer, should it lack one).
    std::string textValue() const;
    // Copies at most kTextCapacity - 1 bytes and keeps the NUL; longer text
    // is cut there.
    void setText(const char* data, size_t length);
};

// One named parameter of an effect with its values, one per frame from the
// start frame on (one value when it does not change).
class GeneralEffectParam1 {
public:
    // Reads "name", "start_frame", "type", "param_index", "frames" and
    // "value"; missing numbers leave start frame 0, param index -1 and type
    // kStreamTypeNone.
    explicit GeneralEffectParam1(const rapidjson::Value& object);
    GeneralEffectParam1(const GeneralEffectParam1& other) = default;
    GeneralEffectParam1& operator=(const GeneralEffectParam1& other) = default;

    std::string mName;
    int32_t mStartFrame = 0;
    int32_t mParamIndex = -1;
    JW_AEGP_StreamType mType = kStreamTypeNone;
    std::vector<ParameterValue> mValues;
};

// Base of the effects driven by the template's list of named, typed
// parameters. It reads the list, answers the effect's stored match name and
// reads parameters per frame into the effect's own fields; it draws nothing.
class GeneralEffectBase : public RenderEffect {
public:
    explicit GeneralEffectBase(RenderLayer* layer);
    GeneralEffectBase(RenderManager* manager, bool useNewDestination);
    // Copies every parameter into parameters of its own.
    GeneralEffectBase(const GeneralEffectBase& other);
    ~GeneralEffectBase() override;

    // "define_version", "name", "original_size" and "data" (inline list or
    // data file); parameters are appended.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    // True when a parameter changes over time (holds more than one value).
    bool hasAnimation() const override;
    std::string matchName() const override;
    // The layers every value of a layer parameter names, once each.
    std::vector<RenderLayer*> inputLayers() const override;

    float defineVersion() const { return mDefineVersion; }
    // The layer size the effect's pixel values were authored for; (0, 0)
    // when the data did not say.
    Vec2i orignalDataRatio() const { return mOriginalSize; }
    const std::vector<std::unique_ptr<GeneralEffectParam1>>& params() const { return mParams; }

    GeneralEffectParam1* paramForIndex(int index) const;
    GeneralEffectParam1* paramForName(const std::string& name) const;
    // The layer `index` places from the top of the effect's composition
    // (0 = topmost), only when visible at `time`; else null.
    RenderLayer* getLayerFromParam(int index, const TimeUnit& time) const;
    // The layer of the effect's composition with that identifier, only when
    // visible at `time`; null for an empty identifier.
    RenderLayer* getLayerFromParam(const std::string& id, const TimeUnit& time) const;

    // Reads one value of `type` from json into the zero-filled value.
    static void ValueFromJson(ParameterValue& value, JW_AEGP_StreamType type, const rapidjson::Value& json);

    // Per-frame readers. The value for `frame`: the only one; with more, the
    // first up to the start frame, then one per frame, then the last. Each
    // stores the value in `target` and returns true when that changed it;
    // a null parameter (or target) changes nothing and returns false.
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, std::string* target);
    // Type 5 values are cut towards zero; minusOne makes a 1-based choice
    // 0-based.
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, int* target,
                                       bool minusOne);
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, bool* target);
    // percent divides by 100.
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, float* target,
                                       bool percent);
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, Vec2* target);
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, Vec3* target);
    // Opaque white when the parameter has no value.
    static bool LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, Color* target);

protected:
    // The composition whose layers parameters name.
    RenderComp* parameterComp() const;

    float mDefineVersion;
    std::string mMatchName;
    Vec2i mOriginalSize;
    std::vector<std::unique_ptr<GeneralEffectParam1>> mParams;
};

} // namespace Core
} // namespace Orvane
