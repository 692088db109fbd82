// Precise entries of a replace description ("replaces"): addressed by key
// instead of by replaceable-asset index.

#include <rapidjson/document.h>

#include "foundation/Log.h"
#include "replace/ReplaceSourceManager2.h"

namespace Orvane {
namespace Core {

void ReplaceSourceManager2::preciseReplace(const rapidjson::Value&) {
    JWLogWarn("ReplaceSourceManager2: precise entries are not supported yet");
}

} // namespace Core
} // namespace Orvane
