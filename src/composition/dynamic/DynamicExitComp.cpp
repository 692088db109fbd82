/*
 * Makes a segment that reports itself as the exit element.
 */
#include "composition/dynamic/DynamicExitComp.h"

#include <utility>

namespace Orvane {
namespace Core {

// Assigned after the base constructor has run, because that one stores the segment type and would
// otherwise win.
DynamicExitComp::DynamicExitComp(RenderComp* parent, std::string name) : DynamicSegmentComp(parent, std::move(name)) {
    mElementType = kDynamicElementExit;
}

DynamicExitComp::DynamicExitComp(const DynamicExitComp& other) : DynamicSegmentComp(other) {
    mElementType = kDynamicElementExit;
}

DynamicExitComp::DynamicExitComp(DynamicExitComp* other, std::map<std::string, std::string>& idMap)
    : DynamicSegmentComp(other, idMap) {
    mElementType = kDynamicElementExit;
}

DynamicExitComp::~DynamicExitComp() = default;

} // namespace Core
} // namespace Orvane
