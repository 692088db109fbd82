#pragma once

#include <memory>

#include "foundation/Semaphore.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class DampedSpring;
class RubberEffect;
class RubberizeEngine;

// One draggable pin of a rubber effect. Held, it follows the host's finger;
// let go after a move, it swings back to where the drag started on a damped
// spring and snaps home; idle, it may wobble with the layer's motion.
//
// The caller holds the render manager's draw lock around every operation
// (the render thread does while it prepares a frame); update, startDragging
// and endDragging also take the point's own semaphore.
class RubberPoint {
public:
    // kind: the effect's point kind (0 to 2 have a spring, 1 and 2 wobble).
    RubberPoint(RubberEffect* effect, unsigned index, int kind, const Vec2& position);
    RubberPoint(const RubberPoint&) = delete;
    RubberPoint& operator=(const RubberPoint&) = delete;
    ~RubberPoint();

    void changeLocation(const Vec2& position);
    // Once per frame.
    void update();
    void startDragging();
    void endDragging();
    void reset();

    unsigned index() const { return mIndex; }
    int kind() const { return mKind; }
    Vec2 home() const { return mHome; }
    Vec2 current() const { return mCurrent; }
    bool isDragging() const { return mDragging; }
    bool isSpringing() const { return mSpring != nullptr; }
    RubberizeEngine* engine() const { return mEngine.get(); }

private:
    void resetLocked();

    RubberEffect* mEffect;
    unsigned mIndex;
    int mKind;
    std::unique_ptr<RubberizeEngine> mEngine;
    Vec2 mHome;
    Vec2 mCurrent;
    bool mDragging;
    bool mMoved;
    Vec2 mDragStart;
    Vec2 mDragEnd;
    float mReleaseFrame;
    std::unique_ptr<DampedSpring> mSpring;
    Semaphore mSemaphore;
};

} // namespace Core
} // namespace Orvane
