#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// What the per-pixel colour effects share: a fixed program built at
// construction from the standard vertex stage and the effect's fragment
// stage, drawn as one standard quad with the effect's uniforms.
class ColorCorrectionEffect : public RenderEffect {
public:
    ColorCorrectionEffect& operator=(const ColorCorrectionEffect&) = delete;
    ~ColorCorrectionEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;

    GLShader* shader() const { return mShader.get(); }

    // A fragment stage that reads the input into `c`, runs `body` (which
    // changes c.rgb only, so the input alpha stays) and writes c.
    static std::string fragmentSource(const std::string& declarations, const std::string& body);

protected:
    ColorCorrectionEffect(RenderLayer* layer, const std::string& fragmentSource);
    // A program of its own from the same texts; no vertex buffer.
    ColorCorrectionEffect(const ColorCorrectionEffect& other);

    // Sets the effect's uniforms on the program in use.
    virtual void setUniforms(GLShader& shader) = 0;

    // The per-frame list rule: the frame's entry, else the last; an empty
    // list leaves `current` alone.
    template <class T> static void pickFrame(const std::vector<T>& list, long long frame, T& current) {
        if (!list.empty()) {
            current = list[frameListIndex(frame, list.size())];
        }
    }

private:
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
};

} // namespace Core
} // namespace Orvane
