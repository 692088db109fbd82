#pragma once

#include <string>

namespace Orvane {
namespace Core {

// An effect that frames the content of another layer of its composition;
// tells which layer that is, so a composition can put media into it.
class FrameContentEffect {
public:
    virtual ~FrameContentEffect() = default;
    virtual std::string getContentLayerId() const = 0;
};

} // namespace Core
} // namespace Orvane
