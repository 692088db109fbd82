#pragma once

#include <map>
#include <string>

#include "composition/tree/RenderComp.h"

namespace Orvane {
namespace Core {

// The element of a dynamic template a composition plays.
enum DynamicElementType : int {
    kDynamicElementSource = 0,
    kDynamicElementBackground = 1,
    kDynamicElementForeground = 2,
    kDynamicElementEntrance = 3,
    kDynamicElementExit = 4,
    kDynamicElementSegment = 5,
};

// Where the construction puts the composition's layer: 1 beneath what is
// already placed, any other value on top.
enum DynamicStyle : int {
    kDynamicStyleNormal = 0,
    kDynamicStyleBeneath = 1,
};

// A composition of a dynamic template: records which element it plays and
// the placement values the construction reads ("offsets").
class DynamicComp : public RenderComp {
public:
    DynamicComp(RenderComp* parent, std::string name, DynamicElementType type);
    DynamicComp(RenderComp* parent, int width, int height, int durationFrames, std::string name,
                DynamicElementType type);
    DynamicComp(const DynamicComp& other);
    DynamicComp(DynamicComp* other, std::map<std::string, std::string>& idMap);
    ~DynamicComp() override;

    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    bool isDynamic() const override { return true; }

    // Frames at the template rate the construction's cursor moves before this
    // composition starts; negative overlaps the one before.
    void setEntranceDuration(int frames) { mEntranceDuration = frames; }
    int entranceDuration() const { return mEntranceDuration; }
    void setDynamicStyle(DynamicStyle style) { mDynamicStyle = style; }
    DynamicStyle getDynamicStyle() const { return mDynamicStyle; }
    DynamicElementType dynamicElement() const { return mElementType; }

protected:
    int mEntranceDuration = 0;
    DynamicStyle mDynamicStyle = kDynamicStyleNormal;
    DynamicElementType mElementType;
};

} // namespace Core
} // namespace Orvane
