// Text entries of a replace description: texts drawn into images and power
// texts.

#include "composition/sources/AVSource.h"
#include "foundation/Log.h"
#include "replace/ReplaceSourceManager2.h"

namespace Orvane {
namespace Core {

void ReplaceSourceManager2::replaceTextImage(AVSource*, const TextAttr&) {
    JWLogWarn("ReplaceSourceManager2: text images are not supported yet");
}

void ReplaceSourceManager2::replacePowerText(AVSource*, const TextAttr&, RenderAVLayer*) {
    JWLogWarn("ReplaceSourceManager2: power texts are not supported yet");
}

} // namespace Core
} // namespace Orvane
