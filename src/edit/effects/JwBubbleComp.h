// The main composition of a text bubble template. A bubble frames a text
// track for the track's whole length, so the template loops over its own
// length whatever time the track passes.
#pragma once

#include <string>

#include "composition/tree/RenderComp.h"
#include "foundation/TimeUnit.h"

namespace QZEdit {

class JwBubbleComp : public Orvane::Core::RenderComp {
public:
    JwBubbleComp(Orvane::Core::RenderComp* parent, const std::string& name);
    ~JwBubbleComp() override = default;

    bool setCurrentCompTime(const Orvane::Core::TimeUnit& time) override;
};

} // namespace QZEdit
