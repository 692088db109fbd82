#pragma once

#include <vector>

#include "composition/tree/RenderManager.h"

namespace Orvane {
namespace Core {

// The template player a host creates: a render manager that loads the whole
// template of its Config on construction (compositions from "comps", one
// source per asset, the order-independent-transparency switch) and offers the
// bracket that makes a drawn frame readable.
//
// A host, on its GL thread: construct a Config for the template folder and a
// RenderContext with it, then per frame draw(target), beginReadContent(),
// read or present the pixels, endReadContent(), stepForward();
// isComeToEnd() tells when the last frame was drawn.
//
// Dynamic templates are not built yet: such a template loads nothing, with a
// log line, and isTemplateLoaded() is false.
class RenderContext : public RenderManager {
public:
    // With the host's GL context: also makes the frame preloader when the
    // settings enable the source cache.
    RenderContext(Config* config, void* glContext, bool forceFlip, unsigned int customOutputTexture,
                  int customOutputFrameBuffer);
    // Without a GL context and without a preloader: sources decode on the
    // render thread.
    RenderContext(Config* config, bool forceFlip, unsigned int customOutputTexture, int customOutputFrameBuffer);
    ~RenderContext() override;

    DynamicConstructResult* dynamicConstructResult(unsigned long index) override;
    void draw(GLTexture target) override;
    using RenderManager::draw;
    // A dynamic template's description changes layers of the compositions
    // built around the user's files, so it goes to the applier with this
    // context; other templates take the manager's way.
    void handleConfigReplaceJson(TextImageCallback callback) override;

    // Binds the finished frame for reading (the custom output frame buffer
    // when the final pass draws into one, else the composition's own
    // destination); endReadContent binds what was bound before. They must be
    // paired. Both do nothing on an invalid context.
    void beginReadContent();
    void endReadContent();

    // Whether the template's compositions and assets were loaded.
    bool isTemplateLoaded() const { return mTemplateLoaded; }

    // Builds the compositions of the config's "comps" into a manager: the
    // main one into the manager itself, every other one as a new composition
    // of the manager (a second one of the same name is dropped).
    static void loadCompositions(RenderManager* manager, Config* config);

private:
    void loadTemplate();
    // Leaves empty every layer whose composition source would draw a
    // composition that already contains it (a loop of precompositions).
    void breakCompositionLoops();

    bool mTemplateLoaded = false;
    // Per open beginReadContent: whether it pushed a destination.
    std::vector<bool> mReadPushes;
};

} // namespace Core
} // namespace Orvane
