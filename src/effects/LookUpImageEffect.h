#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;
class RenderAVLayer;

// Recolours a layer through a 3D colour look-up table stored as a 2D image:
// the picture of another layer of the same composition, chosen by id or by
// position from the end of the layer list. Two blue slices are read and
// mixed, and the result is mixed with the input by an intensity in percent.
class LookUpImageEffect : public RenderEffect {
public:
    // Table layouts: 512 x 512 with 8 x 8 tiles of 64 x 64, or 64 x 64 with
    // 4 x 4 tiles of 16 x 16.
    static constexpr int kLayout512 = 1;
    static constexpr int kLayout64 = 2;

    explicit LookUpImageEffect(RenderLayer* layer);
    // Intensities, table layer and layout; the current intensity is the
    // default until the next frame; no GL objects.
    LookUpImageEffect(const LookUpImageEffect& other);
    LookUpImageEffect& operator=(const LookUpImageEffect&) = delete;
    ~LookUpImageEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": {"layer": index or id, "type": 1 or 2, "intensity": percent or
    // a data file holding one percentage per frame}.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;
    // A known layout and a table layer.
    bool isValid() override;
    // The table layer.
    std::vector<RenderLayer*> inputLayers() const override;
    // The table layer's source times when it shows content at the time.
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;

    // The table layer, looked up afresh: by id when one is given, else by
    // index from the end of the composition's list (0 the last layer).
    // Null when none is found or it is a layer without content.
    RenderAVLayer* getLayer() const;

    float intensity() const { return mIntensity; }
    const std::vector<float>& intensities() const { return mIntensities; }
    int layerIndex() const { return mLayerIndex; }
    const std::string& layerId() const { return mLayerId; }
    int type() const { return mType; }

    static std::string fragmentShaderSource(int type);

private:
    // Brings the table layer to the time, never the effect's own layer
    // (that one is being drawn).
    void prepareTable(RenderAVLayer* table, const TimeUnit& time);

    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    std::vector<float> mIntensities;
    float mIntensity;
    int mLayerIndex;
    std::string mLayerId;
    int mType;
    // Set while the table layer is asked something that may come back here.
    mutable bool mAskingTable;
};

} // namespace Core
} // namespace Orvane
