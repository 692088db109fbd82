#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/GLObject.h"
#include "text/TextSourceProvider.h"

namespace Orvane {
namespace Core {

// The text frame provider for GL contexts without vertex arrays or instanced
// drawing: every glyph becomes four vertices on the CPU, already moved by its
// animation, drawn as indexed triangles. Everything but the drawing is the
// base provider's.
class TextSourceProvider2 : public TextSourceProvider {
public:
    TextSourceProvider2(const std::string& path, TextRenderHost* host, bool animationEnabled);
    TextSourceProvider2(const rapidjson::Value& root, TextRenderHost* host, bool animationEnabled);
    TextSourceProvider2(TextBuilder* builder, TextRenderHost* host, bool animationEnabled);
    ~TextSourceProvider2() override;

    bool updateTextureWithCurrentFrameData(RenderManager* manager, GLTexture* texture) override;

    const std::vector<uint32_t>& indices() const { return mIndices; }

protected:
    void buildVertexBuffer(std::vector<AnimationData>& records) override;
    void buildVBO() override;
    void buildShader() override;

private:
    std::vector<uint32_t> mIndices;
    OwnedBuffer mIndexBuffer;
    // Attribute arrays the last buildVBO enabled: 0 .. mEnabledAttributes - 1.
    int mEnabledAttributes = 0;
};

} // namespace Core
} // namespace Orvane
