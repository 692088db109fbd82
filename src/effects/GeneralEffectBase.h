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

// One value of a parameter: the numbers of its kind in 16 bytes, zero-filled
// on construction, and for a layer identifier its text on the heap, sized to
// the text. A document's keyed values (one per frame) cost about what their
// JSON does, not a fixed text buffer each.
class ParameterValue {
public:
    // Text longer than kTextCapacity - 1 bytes is cut there.
    static constexpr size_t kTextCapacity = 512;

    ParameterValue();
    ParameterValue(const ParameterValue& other);
    ParameterValue& operator=(const ParameterValue& other);
    ParameterValue(ParameterValue&& other) noexcept = default;
    ParameterValue& operator=(ParameterValue&& other) noexcept = default;
    ~ParameterValue() = default;

    // The numbers overlay from the first byte. Types 1 to 5 use the first
    // three, two or one float; type 6 all four; type 10 the integer.
    union {
        float floats[4];
        int32_t integer;
    };

    Color color() const { return Color(floats[0], floats[1], floats[2], floats[3]); }
    // Type 9's text; empty when it has none.
    std::string textValue() const;
    // Copies at most kTextCapacity - 1 bytes; longer text is cut there.
    void setText(const char* data, size_t length);

private:
    // NUL-terminated; null without text.
    std::unique_ptr<char[]> mText;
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

// Keyed values (one per frame) of one effect's parameters together: past
// this the effect's parameter list is refused whole, with one log line,
// before any value is built. A million frames is over nine hours at 30 fps.
constexpr size_t kMaxEffectKeyedValues = 1048576;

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
    // False, with one log line, when the parameter objects of `array` hold
    // more than kMaxEffectKeyedValues values together.
    bool keyedValuesWithinLimit(const rapidjson::Value& array) const;
    // The composition whose layers parameters name.
    RenderComp* parameterComp() const;

    float mDefineVersion;
    std::string mMatchName;
    Vec2i mOriginalSize;
    std::vector<std::unique_ptr<GeneralEffectParam1>> mParams;
};

} // namespace Core
} // namespace Orvane
