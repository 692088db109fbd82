#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"
#include "foundation/Vec3.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Maps the layer's source rectangle onto four freely placed corners (one set
// per frame) with perspective-correct texturing and a one-pixel soft border.
// The layer's area becomes the corners' bounding box, so a pin that throws
// the picture outside the layer is not cut off.
class CornerPinEffect : public RenderEffect {
public:
    // Four corners with their projective texture vectors (s q, t q, q).
    class CornerPinData {
    public:
        // Corners bottom-left, bottom-right, top-right, top-left; texture
        // vectors of the whole texture.
        CornerPinData(const Vec2& bl, const Vec2& br, const Vec2& tr, const Vec2& tl);
        // (corner, texture vector) pairs in the same order.
        CornerPinData(const Vec2& bl, const Vec3& tbl, const Vec2& br, const Vec3& tbr, const Vec2& tr,
                      const Vec3& ttr, const Vec2& tl, const Vec3& ttl);
        CornerPinData(const CornerPinData& other) = default;
        CornerPinData& operator=(const CornerPinData& other) = default;

        const Vec2& tl() const { return mPoints[3]; }
        const Vec2& tr() const { return mPoints[2]; }
        const Vec2& br() const { return mPoints[1]; }
        const Vec2& bl() const { return mPoints[0]; }
        const Vec3& ttl() const { return mCoords[3]; }
        const Vec3& ttr() const { return mCoords[2]; }
        const Vec3& tbr() const { return mCoords[1]; }
        const Vec3& tbl() const { return mCoords[0]; }

    private:
        void updateQuad();

        Vec2 mPoints[4];
        Vec3 mCoords[4];
    };

    // Vertex stage of the projective passes (shared with the Bezier warp):
    // pixel positions (y down) placed at "offset" in a "viewPort"-sized
    // output; "inCoords" is (s q, t q, q, edge weight).
    static const char* const kVertexSource;

    explicit CornerPinEffect(RenderLayer* layer);
    // The frame list; its own program, no pin data, no buffer.
    CornerPinEffect(const CornerPinEffect& other);
    ~CornerPinEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Also drops the pin data, the current corners and the buffer.
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": [ulx, uly, urx, ury, llx, lly, lrx, lry], or a data file
    // holding an array of such frames.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;
    // Selects the frame's corners and grows the area to their bounding box.
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;

    // Projective weights of a quad (corners top-left, top-right,
    // bottom-right, bottom-left): where the diagonals cross gives each
    // corner's q and the outputs become (t.x q, t.y q, q). Concave,
    // self-crossing and degenerate quads leave the outputs unchanged.
    static void UpdateQuadPack(Vec2 tl, Vec2 tr, Vec2 br, Vec2 bl, Vec3 ttl, Vec3 ttr, Vec3 tbr, Vec3 tbl,
                               Vec3& otl, Vec3& otr, Vec3& obr, Vec3& obl);

    // Corners per frame: bottom-left, bottom-right, top-right, top-left.
    const std::vector<std::vector<Vec2>>& frames() const { return mFrames; }
    const CornerPinData* pinData() const { return mPinData.get(); }

private:
    void computeVertex(const LayerSizeExtendData& record);
    void rebuildVertexData();

    bool mDirty;
    std::vector<float> mVertexData;
    Vec2i mProjectionSize;
    Mat4 mProjection;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    const std::vector<Vec2>* mCurrent;
    std::vector<std::vector<Vec2>> mFrames;
    std::unique_ptr<CornerPinData> mPinData;
    bool mTooLargeLogged;
};

} // namespace Core
} // namespace Orvane
