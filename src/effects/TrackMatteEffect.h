#pragma once

#include <memory>
#include <string>

#include "composition/effects/RenderEffect.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class AVSource;
class RenderAVLayer;
class GLShader;

// Masks a layer with a separate matte file (video, still or any medium a
// file source reads): the layer keeps its colour and its alpha is
// multiplied by the matte's luma or alpha at the same place. The matte plays
// at the time the layer draws its effects.
class TrackMatteEffect : public RenderEffect {
public:
    enum MatteType {
        kLumaMatte = 0,
        kInvertedLumaMatte = 1,
        kAlphaMatte = 2,
        kInvertedAlphaMatte = 3,
        // Any other value: no matte.
    };

    explicit TrackMatteEffect(RenderLayer* layer);
    TrackMatteEffect(RenderManager* manager, bool useNewDestination);
    // Type and file; the copy makes its own source and program.
    TrackMatteEffect(const TrackMatteEffect& other);
    ~TrackMatteEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Frees the program and buffer and unloads the matte; its source and
    // the output stay.
    void unprepare() override;
    // Makes the matte source when the file changed, the program when the
    // type changed, sizes the output and brings the matte to `time`.
    void prepareForFrame(const TimeUnit& time) override;
    std::string matchName() const override;
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;

    // The same file the current source plays changes nothing.
    void setMatteFile(const std::string& path);
    void setMatteType(int type);

    const std::string& matteFile() const { return mMatteFile; }
    int matteType() const { return mMatteType; }
    AVSource* matteSource() const { return mMatteSource; }

    static std::string fragmentSource(int type);

private:
    RenderAVLayer* parentAVLayer() const;
    void removeMatteSource();

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    AVSource* mMatteSource = nullptr;
    // The layer recorded as the matte's user (kept: while the layer is being
    // destroyed it can no longer be found as an audio-visual layer).
    RenderAVLayer* mMatteUser = nullptr;
    std::string mMatteFile;
    bool mSourceChanged = true;
    int mMatteType = kLumaMatte;
    bool mProgramChanged = true;
};

} // namespace Core
} // namespace Orvane
