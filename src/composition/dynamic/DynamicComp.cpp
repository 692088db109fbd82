/*
 * Adds an element type, an entrance duration and a style to a composition; this class stores and
 * copies them but does not act on them.
 */
#include "composition/dynamic/DynamicComp.h"

#include <utility>

namespace Orvane {
namespace Core {

DynamicComp::DynamicComp(RenderComp* parent, std::string name, DynamicElementType type)
    : RenderComp(parent, std::move(name)), mElementType(type) {}

// The base takes an unsigned frame count, in which a negative number would turn into a huge one,
// so it becomes 0 first.
DynamicComp::DynamicComp(RenderComp* parent, int width, int height, int durationFrames, std::string name,
                         DynamicElementType type)
    : RenderComp(parent, width, height, static_cast<unsigned long>(durationFrames < 0 ? 0 : durationFrames),
                 std::move(name)),
      mElementType(type) {}

DynamicComp::DynamicComp(const DynamicComp& other)
    : RenderComp(other),
      mEntranceDuration(other.mEntranceDuration),
      mDynamicStyle(other.mDynamicStyle),
      mElementType(other.mElementType) {}

// Passes the id map on to the base; the three placement values contain no ids and are copied as
// they are.
DynamicComp::DynamicComp(DynamicComp* other, std::map<std::string, std::string>& idMap)
    : RenderComp(other, idMap),
      mEntranceDuration(other->mEntranceDuration),
      mDynamicStyle(other->mDynamicStyle),
      mElementType(other->mElementType) {}

DynamicComp::~DynamicComp() = default;

void DynamicComp::loadFromJson(const rapidjson::Value& value, Config* config) {
    RenderComp::loadFromJson(value, config);
}

} // namespace Core
} // namespace Orvane
