#pragma once

#include <string>

#include "composition/tree/RenderComp.h"

namespace Orvane {
namespace Core {

class StickerManager;

// The main composition of a sticker template: its time is the sticker
// manager's to set, by the sticker's loop rules.
class StickerMainComp : public RenderComp {
public:
    StickerMainComp(StickerManager* manager, RenderComp* parent, std::string name);
    ~StickerMainComp() override;

    // Hands the time to the manager; false when it knows no such sticker.
    bool setCurrentCompTime(const TimeUnit& t) override;
    // Sets the composition's own frame as the manager decided; frames past
    // the end are kept (the pause between loops shows nothing).
    void setStickerFrame(long long frame);

private:
    StickerManager* mStickerManager;
};

} // namespace Core
} // namespace Orvane
