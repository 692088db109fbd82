#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/FrameContentEffect.h"
#include "composition/effects/RenderEffect.h"
#include "foundation/BakedTrack.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

class GLShader;

// Puts two layers of the composition together on the layer's area: a frame
// layer drawn as a nine-slice picture (fixed corners, stretched or tiled
// edges and centre) and a content layer scaled to fill, fit or stretch the
// frame's opening. Either may be the effect's own layer, whose incoming
// picture then stands for it.
class SuperFrame : public RenderEffect, public FrameContentEffect {
public:
    struct StretchInfo {
        int32_t mMargin[4] = {0, 0, 0, 0}; // top, bottom, left, right
        int32_t mInset[4] = {0, 0, 0, 0};
        int32_t mFrameScaleMode = 3;
        int32_t mContentOrder = 1;
        int32_t mContentScaleMode = 1;
    };

    // Per-frame values from a start frame on.
    template <typename T> using FrameList = BakedTrack<T>;

    explicit SuperFrame(RenderLayer* layer);
    SuperFrame(const SuperFrame& other);
    ~SuperFrame() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;
    bool isValid() override;
    // The frame and content layers.
    std::vector<RenderLayer*> inputLayers() const override;
    bool hasAnimation() const override { return mAnimated; }
    std::string matchName() const override { return "JW_Super_Frame"; }

    // The layer that receives the user's media.
    std::string getContentLayerId() const override { return mContentLayerId; }
    std::string frameLayerId() const { return mFrameLayerId; }
    const StretchInfo& current() const { return mCurrent; }
    void setMargin(const Vec4& margin);
    void setInset(const Vec4& inset);

    // Nine-slice strip of the frame rectangle (x, y, w, h; y down) for a
    // frame texture of fw x fh: six floats per vertex (x, y, 1, u, v, 1).
    static std::vector<float> calculateVertexAndTextureCoords(const Rect& frame, float fw, float fh,
                                                              const int32_t margin[4], int32_t mode);
    // The frame rectangle for an area of `size`: the area, or in fit mode
    // the rectangle hugging the fitted content.
    Rect frameRect(const Vec2& size, const Vec2& contentSize) const;
    // Content strip for an area of `size` (four vertices, six floats each).
    std::vector<float> contentVertices(const Vec2& size, const Vec2& contentSize) const;

private:
    // A layer's picture and size; the transparent texture and (0, 0) when
    // there is none.
    void layerPicture(const std::string& id, GLTexture input, const TimeUnit& time, const Vec2& area,
                      GLTexture& texture, Vec2& size);
    void drawPicture(std::vector<float> vertices, GLTexture texture, const Vec2& area);

    std::string mFrameLayerId;
    std::string mContentLayerId;
    bool mAnimated;
    FrameList<int32_t> mFrameScaleList;
    FrameList<int32_t> mContentScaleList;
    FrameList<int32_t> mContentOrderList;
    FrameList<Vec4> mMarginList;
    FrameList<Vec4> mInsetList;
    StretchInfo mCurrent;
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    Mat4 mProjection;
    Vec2i mProjectionSize;
    // Set while the effect asks or prepares other layers, so frames that
    // name each other's layers stop instead of recursing.
    bool mBusy;
};

} // namespace Core
} // namespace Orvane
