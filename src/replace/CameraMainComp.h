#pragma once

#include <string>

#include "composition/tree/RenderComp.h"

namespace Orvane {
namespace Core {

class CameraTemplateManager;

// The main composition of a camera template: its time is the camera-template
// manager's to set, by the template's loop settings.
class CameraMainComp : public RenderComp {
public:
    CameraMainComp(CameraTemplateManager* manager, RenderComp* parent, std::string name);
    ~CameraMainComp() override;

    // Hands the time to the manager; always true.
    bool setCurrentCompTime(const TimeUnit& t) override;
    // Sets the composition's own frame as the manager decided.
    void setTemplateFrame(long long frame);

private:
    CameraTemplateManager* mManager;
};

} // namespace Core
} // namespace Orvane
