#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class GLShader;

// Repeats the layer's incoming image as tiles around a tile centre, with
// optional mirroring of neighbouring tiles and a phase shift of every other
// row or column; the output can be larger than the incoming image, which
// then stays centred in it.
class MotionTileEffect : public RenderEffect {
public:
    // One frame's values; sizes are fractions (percent / 100).
    class DataPack {
    public:
        // [cx, cy, tile w %, tile h %, out w %, out h %, mirror, phase deg,
        // shift]; false (nothing changed) unless it holds nine numbers.
        bool loadFromJson(const rapidjson::Value& array);

        Vec2 mCenter;
        float mTileWidth = 1.0f;
        float mTileHeight = 1.0f;
        float mOutputWidth = 1.0f;
        float mOutputHeight = 1.0f;
        bool mMirror = false;
        float mPhase = 0.0f;
        bool mHorizontalShift = false;
    };

    explicit MotionTileEffect(RenderLayer* layer);
    // The frame list and current values; its own program, no buffer.
    MotionTileEffect(const MotionTileEffect& other);
    ~MotionTileEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": one frame's array, or a data file holding an array of them.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;
    // Selects the frame's values and sizes the area to the output fractions.
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;

    // A phase in degrees as the shader's shift in tiles, in [0, 2).
    static float offsetPhase(float degrees);

    const std::vector<DataPack>& frames() const { return mFrames; }
    const DataPack& current() const { return mCurrent; }

private:
    // By shift direction (rows 2, columns 0) plus mirroring (1); made on
    // first use.
    std::unique_ptr<GLShader> mPrograms[4];
    OwnedBuffer mVertexBuffer;
    std::vector<DataPack> mFrames;
    DataPack mCurrent;
    bool mTooLargeLogged;
};

} // namespace Core
} // namespace Orvane
