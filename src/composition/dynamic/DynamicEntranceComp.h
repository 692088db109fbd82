#pragma once

#include <map>
#include <string>

#include "composition/dynamic/DynamicSegmentComp.h"

namespace Orvane {
namespace Core {

// The segment that opens the video.
class DynamicEntranceComp : public DynamicSegmentComp {
public:
    DynamicEntranceComp(RenderComp* parent, std::string name);
    DynamicEntranceComp(const DynamicEntranceComp& other);
    DynamicEntranceComp(DynamicEntranceComp* other, std::map<std::string, std::string>& idMap);
    ~DynamicEntranceComp() override;
};

} // namespace Core
} // namespace Orvane
