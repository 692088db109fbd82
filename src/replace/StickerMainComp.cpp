/*
 * Passes each time the composition is given to the sticker manager, which works out a frame and
 * returns it through setStickerFrame, where negative frames become 0; without a manager it reports
 * failure.
 */
#include "replace/StickerMainComp.h"

#include "replace/StickerManager.h"

namespace Orvane {
namespace Core {

StickerMainComp::StickerMainComp(StickerManager* manager, RenderComp* parent, std::string name)
    : RenderComp(parent, std::move(name)), mStickerManager(manager) {}

StickerMainComp::~StickerMainComp() = default;

bool StickerMainComp::setCurrentCompTime(const TimeUnit& t) {
    return mStickerManager != nullptr && mStickerManager->setStickerCurrentTime(this, t);
}

void StickerMainComp::setStickerFrame(long long frame) {
    mCurrentTime = TimeUnit(frame < 0 ? 0LL : frame, frameRate());
}

} // namespace Core
} // namespace Orvane
