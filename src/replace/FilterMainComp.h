#pragma once

#include <string>

#include "composition/tree/RenderComp.h"

namespace Orvane {
namespace Core {

// The main composition of a filter template: it plays in a loop over its own
// duration for as long as the render context plays.
class FilterMainComp : public RenderComp {
public:
    FilterMainComp(RenderComp* parent, std::string name);
    ~FilterMainComp() override;

    // The time modulo the composition's duration; always true.
    bool setCurrentCompTime(const TimeUnit& t) override;
};

} // namespace Core
} // namespace Orvane
