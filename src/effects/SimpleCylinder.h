#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/GeneralEffectBase.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"
#include "foundation/Vec3.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;
class RenderCameraLayer;

// Another layer of the composition wrapped around a cylinder, cone or
// partial shell, placed in the composition's 3D space and seen through the
// composition camera's lens and view; triangles are drawn back to front.
class SimpleCylinder : public GeneralEffectBase {
public:
    struct PointData {
        float x, y, z, u, v;
    };
    struct Face {
        float mDepth;
        uint32_t mIndices[3];
    };

    // Segment counts are held in [0, kMaxSegments].
    static constexpr int kMaxSegments = 512;

    explicit SimpleCylinder(RenderLayer* layer);
    // The parameters and the own camera; everything else starts fresh.
    SimpleCylinder(const SimpleCylinder& other);
    ~SimpleCylinder() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    // Reads the values of `frame`; a shape change empties the mesh.
    void readFrame(long long frame);
    // A new wrapped-layer size empties the mesh.
    void setLayerSize(const Vec2i& size);
    void generateTorso();
    void sortTriangles();
    void setModelViewProjection(const Mat4& mvp) { mMvp = mvp; }

    const std::vector<PointData>& vertices() const { return mVertices; }
    const std::vector<uint32_t>& indices() const { return mIndices; }
    bool meshEmpty() const { return mVertices.empty(); }
    int meshBuilds() const { return mMeshBuilds; }
    const Mat4& mvp() const { return mMvp; }

private:
    void loadParams();
    void buildGeometry();

    std::string mLayerName;
    float mTopRadius;
    float mBottomRadius;
    int mSegmentsAround;
    int mSegmentsAlong;
    float mStart;
    float mSweep;
    Vec2 mUvOffset;
    Vec2 mUvScale;
    Vec3 mPosition;
    Vec3 mRotation;
    Vec3 mScale;
    Vec2i mLayerSize;
    int mMeshBuilds;
    std::vector<PointData> mVertices;
    std::vector<uint32_t> mIndices;
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    OwnedBuffer mIndexBuffer;
    Mat4 mModel;
    Mat4 mMvp;
    std::unique_ptr<RenderCameraLayer> mCamera;
    // By param_index (owned by the base).
    GeneralEffectParam1* mParamRefs[28];
};

} // namespace Core
} // namespace Orvane
