#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "effects/puppet/PuppetEffect.h"

namespace Orvane {
namespace Core {

class RenderManager;
class RubberPoint;

// A puppet effect whose pins are rubber points a host drags with a finger:
// released points spring back, idle ones wobble with the layer's motion. It
// bends one mesh (mesh 0) and is made only by host code, usually through
// SetupRubberEffect on a composition with a "puppet" layer.
//
// Threads: the host calls the point operations from its own thread while
// the render thread prepares and draws frames; every call that moves a pin
// holds the render manager's draw lock.
class RubberEffect : public PuppetEffect {
public:
    // 0 to 2 spring back when released, 1 and 2 also wobble; other kinds
    // stay where a drag left them until the next reset.
    using RubberPointType = int;

    static constexpr const char* kPuppetLayerKey = "puppet";
    static constexpr const char* kBackgroundLayerKey = "background";
    static constexpr const char* kPuppetImageKey = "puppet image";

    explicit RubberEffect(RenderLayer* layer);
    ~RubberEffect() override;

    // Host entry points. `outline` holds outlineCount floats (x, y pairs; an
    // odd last one is ignored), `points` pointCount floats (kind, x, y
    // triples). Null without a "puppet" layer.
    static RubberEffect* SetupRubberEffect(RenderManager* manager, const char* imagePath, float* outline,
                                           int outlineCount, float* points, int pointCount);
    static bool SetBackgroundFile(RenderManager* manager, const char* path);
    // Replaces the "puppet" layer's transform table by the JSON array in the
    // file and rewinds; false, changing nothing, without a "puppet" layer or
    // when the file cannot be read, does not parse or holds no array.
    static bool SetNewAnimationData(RenderManager* manager, RubberEffect* effect, const char* path);

    void setOutlinePolygon(Polygon* outline);
    void addRubberPoints(const float* values, unsigned long count);
    void addRubberPoint(RubberPointType kind, float x, float y);
    void finishAddRubberPoints();
    // Out-of-range indices are ignored ((0, 0) for the location).
    void updateRubberPoint(unsigned i, const Vec2& position);
    Vec2 getRubberPointLocation(unsigned i) const;
    void startDrag(int i);
    void endDrag(int i);
    void startPosing();
    void endPosing();
    bool isPosing() const { return mPosing.load(); }
    void forceResetRubberPoints();

    size_t rubberPointCount() const { return mPoints.size(); }
    RubberPoint* rubberPoint(size_t i) const { return i < mPoints.size() ? mPoints[i].get() : nullptr; }
    // Moves pin i of mesh 0; the caller holds the draw lock.
    void moveRubberPin(unsigned i, const Vec2& position);

    void prepareForFrame(const TimeUnit& time) override;
    std::string matchName() const override;

private:
    std::atomic<bool> mPosing;
    std::vector<std::unique_ptr<RubberPoint>> mPoints;
};

} // namespace Core
} // namespace Orvane
