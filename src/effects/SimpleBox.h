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

// A cube whose six faces show other layers of the composition, each face
// hinged like a cube net so the box can be closed, opened or laid flat;
// placed in the composition's 3D space and seen through the composition
// camera's lens and view. Faces are depth-sorted and drawn with a depth
// buffer and blending.
class SimpleBox : public GeneralEffectBase {
public:
    struct FaceParam {
        bool mShow = false;
        std::string mLayerName;
        GLTexture mTexture;
        float mFold = 0.0f; // 0 closed, 1 opened by 90 degrees
    };
    struct PointData {
        float x, y, z, u, v;
    };
    struct Face {
        int mFace;
        float mDepth;
        uint32_t mIndices[3];
    };

    explicit SimpleBox(RenderLayer* layer);
    // The parameters and the own camera; no mesh and no GL objects.
    SimpleBox(const SimpleBox& other);
    ~SimpleBox() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    // Reads the values of `frame`; empties the mesh when the edge or the
    // fold of a shown face changed.
    void readFrame(long long frame);
    void generateBox();
    void sortTriangles();

    int edge() const { return mEdge; }
    const FaceParam& face(int i) const { return mFaces[i]; }
    const std::vector<PointData>& vertices() const { return mVertices; }
    const std::vector<uint32_t>& indices() const { return mIndices; }
    const std::vector<int>& triangleFaces() const { return mTriangleFaces; }
    const Mat4& mvp() const { return mMvp; }
    int meshBuilds() const { return mMeshBuilds; }

private:
    void loadParams();
    void buildGeometry();
    void attachDepth(int width, int height);

    FaceParam mFaces[6];
    Vec2 mUvOffset;
    Vec2 mUvScale;
    Vec3 mPosition;
    Vec3 mRotation;
    Vec3 mScale;
    int mEdge;
    int mMeshBuilds;
    std::vector<PointData> mVertices;
    std::vector<uint32_t> mIndices;
    std::vector<int> mTriangleFaces;
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    OwnedBuffer mIndexBuffer;
    OwnedRenderBuffer mDepthBuffer;
    Vec2i mDepthSize;
    Mat4 mModel;
    Mat4 mMvp;
    std::unique_ptr<RenderCameraLayer> mCamera;
    // By param_index (owned by the base).
    GeneralEffectParam1* mParamRefs[53];
};

} // namespace Core
} // namespace Orvane
