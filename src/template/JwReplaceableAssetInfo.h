#pragma once

#include <string>

namespace Orvane {
namespace Core {

// One media file that takes the place of a template asset, with how it plays:
// loop mode, gain and the clip window in seconds (-1 = not set).
class JwReplaceableAssetInfo {
public:
    JwReplaceableAssetInfo() = default;
    // Sources that are not replacements start from this with volume 0.
    explicit JwReplaceableAssetInfo(float vol) : volume(vol) {}
    JwReplaceableAssetInfo(const JwReplaceableAssetInfo&) = default;
    JwReplaceableAssetInfo(JwReplaceableAssetInfo&&) = default;
    JwReplaceableAssetInfo& operator=(const JwReplaceableAssetInfo&) = default;
    JwReplaceableAssetInfo& operator=(JwReplaceableAssetInfo&&) = default;

    // A window set to below 0.001 s at both ends counts as no window.
    bool clipEnabled() const { return clipEnd > 0.001 || clipStart > 0.001; }
    bool loopEnabled() const { return loop == 1; }

    std::string path;
    int loop = 0;
    float volume = 1.0f;
    double clipStart = -1.0;
    double clipEnd = -1.0;
};

} // namespace Core
} // namespace Orvane
