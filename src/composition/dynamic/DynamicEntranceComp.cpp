/*
 * Makes a segment that reports itself as the entrance element.
 */
#include "composition/dynamic/DynamicEntranceComp.h"

#include <utility>

namespace Orvane {
namespace Core {

// The segment constructor sets the segment type, so it is overwritten in the body; a base class
// member cannot be set in this initializer list.
DynamicEntranceComp::DynamicEntranceComp(RenderComp* parent, std::string name) : DynamicSegmentComp(parent, std::move(name)) {
    mElementType = kDynamicElementEntrance;
}

DynamicEntranceComp::DynamicEntranceComp(const DynamicEntranceComp& other) : DynamicSegmentComp(other) {
    mElementType = kDynamicElementEntrance;
}

DynamicEntranceComp::DynamicEntranceComp(DynamicEntranceComp* other, std::map<std::string, std::string>& idMap)
    : DynamicSegmentComp(other, idMap) {
    mElementType = kDynamicElementEntrance;
}

DynamicEntranceComp::~DynamicEntranceComp() = default;

} // namespace Core
} // namespace Orvane
