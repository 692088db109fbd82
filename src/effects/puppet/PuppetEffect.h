#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"

namespace Orvane {
namespace Core {

class GLShader;
class Polygon;
class PuppetMesh;
class Semaphore;

// Draws its layer's picture through puppet meshes bent by pins, on a
// transparent background, growing the layer's area to the bent meshes. Only
// host code creates it: templates cannot name it and it is never copied.
//
// Host calls that move pins or solve take the render manager's draw lock so
// that they never interleave with a frame.
class PuppetEffect : public RenderEffect {
public:
    explicit PuppetEffect(RenderLayer* layer);
    PuppetEffect(const PuppetEffect&) = delete;
    PuppetEffect& operator=(const PuppetEffect&) = delete;
    ~PuppetEffect() override;

    // Host operations. Mesh indices are the order of addMesh; out-of-range
    // indices are ignored (getters answer 0).
    unsigned long addMesh(Polygon* outline);
    void addControlPoint(unsigned long mesh, float x, float y);
    void commitMeshes();
    unsigned getControlPointCount(unsigned long mesh) const;
    void updateControlPoint(unsigned long mesh, unsigned point, const Vec2& position);
    Vec2 getControlPointLocation(unsigned long mesh, unsigned point) const;
    void updateMesh(unsigned long mesh);
    size_t meshCount() const { return mMeshes.size(); }
    PuppetMesh* mesh(unsigned long index) const {
        return index < mMeshes.size() ? mMeshes[index].get() : nullptr;
    }

    std::string matchName() const override;
    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    bool hasAnimation() const override;
    void prepareForFrame(const TimeUnit& time) override;
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    static const char* const kVertexSource;
    static const char* const kFragmentSource;

protected:
    // Runs `work` holding the render manager's draw lock (without a manager,
    // just runs it).
    void withDrawLock(const std::function<void()>& work);
    // The same pin move without taking the lock, for callers that hold it.
    void moveControlPoint(unsigned long mesh, unsigned point, const Vec2& position);

private:
    Semaphore* drawLock();

    std::unique_ptr<GLShader> mShader;
    Mat4 mProjection;
    Vec2i mProjectionSize;
    std::vector<std::unique_ptr<PuppetMesh>> mMeshes;
};

} // namespace Core
} // namespace Orvane
