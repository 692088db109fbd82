#pragma once

#include <memory>

#include "effects/GeneralEffectBase.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Turns the layer into a grid of square toy bricks seen from above: each
// brick takes the colour at its corner and is shaded with a round stud lit
// from one side that casts a shadow, and darker right and bottom edges.
class Lego : public GeneralEffectBase {
public:
    explicit Lego(RenderLayer* layer);
    // The base and its parameter; brick size 0 until the next frame reads
    // it; its own program.
    Lego(const Lego& other);
    ~Lego() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    // Template pixels, as read.
    int brickSize() const { return mBrickSize; }

    // Bricks per row and column of a width x height output for a brick of
    // `brick` render pixels, held to at least 1 and at most the shorter
    // side.
    static void gridResolution(int width, int height, int brick, int& columns, int& rows);

    static const char* const kFragmentSource;

private:
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    int mBrickSize;
    GeneralEffectParam1* mParam;
};

} // namespace Core
} // namespace Orvane
