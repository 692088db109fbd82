// The render composition of a sub-composite: registered by name with the
// edit's render manager, drawn by its owning composite.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "composition/tree/RenderComp.h"

namespace QZEdit {

class QZCompositeImpl;

class CompositeComp : public Orvane::Core::RenderComp {
public:
    CompositeComp(QZCompositeImpl* owner, Orvane::Core::RenderComp* manager, int width, int height,
                  unsigned long frames, const std::string& name);

    // Both arguments are ignored: the owner draws its current frame.
    void draw(Orvane::Core::GLTexture texture, const Orvane::Core::TimeUnit& time) override;
    void generateSourceTime(const Orvane::Core::TimeUnit& time,
                            std::map<std::string, std::vector<double>>& times) override;

    QZCompositeImpl* owner() const { return mOwner; }

private:
    QZCompositeImpl* mOwner;
};

} // namespace QZEdit
