#pragma once

namespace Orvane {
namespace Core {

class RenderContext;

// Kinds of overlay template a render context plays over its own, in the order
// the context makes them, runs their per-draw steps and deletes them.
enum class OverlayKind : int {
    Filter = 0,
    Sticker = 1,
    CameraTemplate = 2,
};
constexpr int kOverlayKindCount = 3;

// One overlay-template manager of a render context. The managers live in a
// library above this one, which installs their maker when it is linked (the
// way the replace applier does); without one a context has no managers.
class OverlayManager {
public:
    // A new manager of `kind` for `context`, owned by the context; null when
    // the kind is not offered.
    using Maker = OverlayManager* (*)(OverlayKind kind, RenderContext* context);

    virtual ~OverlayManager() = default;

    // Runs on the drawing thread at the start of every draw of a valid
    // context, before the draw is locked: applies what hosts queued.
    virtual void beforeDraw() = 0;

    // The installed maker, or null when none is linked.
    static Maker installedMaker();
    static void installMaker(Maker maker);
};

} // namespace Core
} // namespace Orvane
