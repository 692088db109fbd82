// Installs the overlay-template managers for every render context while this
// library is linked.

#include "composition/tree/OverlayManager.h"
#include "replace/CameraTemplateManager.h"
#include "replace/FilterManager.h"
#include "replace/StickerManager.h"

namespace Orvane {
namespace Core {

namespace {

OverlayManager* makeOverlayManager(OverlayKind kind, RenderContext* context) {
    switch (kind) {
    case OverlayKind::Filter: return new FilterManager(context);
    case OverlayKind::Sticker: return new StickerManager(context);
    case OverlayKind::CameraTemplate: return new CameraTemplateManager(context);
    }
    return nullptr;
}

struct MakerInstaller {
    MakerInstaller() { OverlayManager::installMaker(&makeOverlayManager); }
};

MakerInstaller gMakerInstaller;

} // namespace

} // namespace Core
} // namespace Orvane
