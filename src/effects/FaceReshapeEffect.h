#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class GLShader;

// Reshapes up to three faces from landmarks a host hands over (the common
// 68-point layout, in the layer's pixels of the incoming image, y down):
// shaves and slims the jaw, moves the chin, lifts the forehead, scales eyes
// and mouth, narrows and shortens the nose. Each output pixel's coordinate
// goes through every step's inverse map in one pass and the image is read
// there.
class FaceReshapeEffect : public RenderEffect {
public:
    static constexpr int kLandmarkCount = 68;
    static constexpr int kMaxFaces = 3;

    struct FaceInfo {
        // Copies the values; with 136 of them (68 points) also finds the eye
        // centres and their distance. A null pointer or a count of 0 or less
        // changes nothing.
        void updateLandmark(const float* points, int count);
        Vec2 getLandmark(int i) const;
        // 68 points: the values given, cut or padded with zeros.
        std::vector<float> paddedLandmarks() const;

        std::vector<float> landmarks;
        Vec2 leftEyeCenter;
        Vec2 rightEyeCenter;
        float eyeDistance = 0.0f;
    };

    explicit FaceReshapeEffect(RenderLayer* layer);
    // Strengths; no faces and no GL objects.
    FaceReshapeEffect(const FaceReshapeEffect& other);
    ~FaceReshapeEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    std::string matchName() const override;

    // A null pointer or a count of 0 or less adds nothing.
    void addFace(const float* points, int count);
    void clearFaces();
    const std::vector<std::unique_ptr<FaceInfo>>& faces() const { return mFaces; }

    void updateFaceShaveStrength(float value) { mFaceShave = value; }
    void updateEyeEnlargeStrength(float value) { mEyeEnlarge = value; }
    void updateChinChangeStrength(float value) { mChinChange = value; }
    void updateFaceSlimStrength(float value) { mFaceSlim = value; }
    void updateMouthAdjustStrength(float value) { mMouthAdjust = value; }
    void updateNoseAdjustStrength(float value) { mNoseLength = value; }
    void updateNoseWidthStrength(float value) { mNoseWidth = value; }
    void updateForeHeadStrength(float value) { mForehead = value; }

    // The reshape program's fragment stage running the steps of the faces
    // whose bits are set in `faceSet` (face 1 = 1).
    static std::string reshapeFragmentSource(int faceSet = (1 << kMaxFaces) - 1);

private:
    // Face sets as bits (face 1 = 1); set 0 is the plain copy.
    static constexpr int kFaceSets = 1 << kMaxFaces;

    GLShader* copyProgram();
    // The reshape program running the steps of the faces in `set`.
    GLShader* reshapeProgram(int set);
    // Splits a width x height output into tiles and groups them by the set of
    // faces whose steps can move a pixel in them.
    void buildTiles(int width, int height, const Vec2& viewPort, int faces);
    void setReshapeUniforms(GLShader& program, const Vec2& viewPort, int faces);

    std::unique_ptr<GLShader> mReshapePrograms[kFaceSets];
    std::unique_ptr<GLShader> mCopyProgram;
    OwnedBuffer mVertexBuffer;
    OwnedBuffer mTileBuffer;
    std::vector<float> mTileVertices;
    int mTileFirsts[kFaceSets] = {};
    int mTileCounts[kFaceSets] = {};
    float mFaceShave = 0.0f;
    float mEyeEnlarge = 0.0f;
    float mChinChange = 0.0f;
    float mFaceSlim = 0.0f;
    float mMouthAdjust = 0.0f;
    float mNoseLength = 0.0f;
    float mNoseWidth = 0.0f;
    float mForehead = 0.0f;
    std::vector<std::unique_ptr<FaceInfo>> mFaces;
};

} // namespace Core
} // namespace Orvane
