#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

// Rules about a dynamic template's user media that the folder planner and
// the dynamic construction of the composition renderer must share, so that
// the planned length matches what is built.
class DynamicMediaRules {
public:
    // A run of consecutive video files: first and last index, inclusive.
    using VideoRun = std::pair<size_t, size_t>;

    // The text after the last '.' of the path (the whole path when there is
    // none), lower-cased, is one of mp4, mov, m4a, m4v, avi, mkv.
    static bool isVideoFile(const std::string& path);

    // Every maximal run of consecutive video files, in order.
    static std::vector<VideoRun> findVideoRuns(const std::vector<JwReplaceableAssetInfo>& files);

    // True when the file at index lies in a run that also holds every file up
    // to index + count - 1.
    static bool runCovers(const std::vector<VideoRun>& runs, size_t index, size_t count);

    // The window of a media file that plays, in seconds: the whole medium,
    // or with a clip (clipEnabled) from the clip start (unset: 0) to the clip
    // end (unset: the media duration), both held within the medium when its
    // duration is known (above 0).
    static void clipWindow(const JwReplaceableAssetInfo& file, double mediaDuration, double& start,
                           double& end);
};

} // namespace Core
} // namespace Orvane
