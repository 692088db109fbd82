#pragma once

#include <map>
#include <string>

#include "composition/dynamic/DynamicSegmentComp.h"

namespace Orvane {
namespace Core {

// The segment that closes the video.
class DynamicExitComp : public DynamicSegmentComp {
public:
    DynamicExitComp(RenderComp* parent, std::string name);
    DynamicExitComp(const DynamicExitComp& other);
    DynamicExitComp(DynamicExitComp* other, std::map<std::string, std::string>& idMap);
    ~DynamicExitComp() override;
};

} // namespace Core
} // namespace Orvane
