// The edit's render manager: its main composition is the canvas of the
// edit's base composite, which it draws under the draw lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "composition/tree/RenderManager.h"

namespace QZEdit {

class QZEditManagerInternal;

class JwEditRender : public Orvane::Core::RenderManager {
public:
    JwEditRender(Orvane::Core::Config* config, QZEditManagerInternal* editManager, bool forceFlip,
                 unsigned int outputTexture, int outputFrameBuffer);

    // Target and time are ignored: the base composite draws its current frame.
    void draw(Orvane::Core::GLTexture target, const Orvane::Core::TimeUnit& time) override;
    using Orvane::Core::RenderManager::draw;
    void generateSourceTime(const Orvane::Core::TimeUnit& time,
                            std::map<std::string, std::vector<double>>& times) override;

private:
    QZEditManagerInternal* mEditManager;
};

} // namespace QZEdit
