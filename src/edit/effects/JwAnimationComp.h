// The composition an animation manager shows instead of its track's picture.
// Its time is the manager's choice: whatever time the layer that shows it
// passes, it draws at the track time the manager set last, so the chosen
// animation's layer sees the track's own local time.
#pragma once

#include <string>

#include "composition/tree/RenderComp.h"
#include "foundation/TimeUnit.h"

namespace QZEdit {

class JwAnimationComp : public Orvane::Core::RenderComp {
public:
    JwAnimationComp(Orvane::Core::RenderComp* parent, const std::string& name);
    ~JwAnimationComp() override = default;

    bool setCurrentCompTime(const Orvane::Core::TimeUnit& time) override;
    void setCurrentRealTime(const Orvane::Core::TimeUnit& time) { mRealTime = time; }

private:
    Orvane::Core::TimeUnit mRealTime;
};

} // namespace QZEdit
