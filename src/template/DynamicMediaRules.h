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
    // Placements of one plan or construction at most.
    static constexpr size_t kMaxPlacements = 100000;
    // The end of a spread video's last piece may fall this close before the
    // video's end (seconds).
    static constexpr double kSpreadEndSlack = 0.2;
    // A next piece must start at least this much later (seconds); float
    // piece lengths against negative offsets leave crumbs that would spread
    // one video over endless pieces.
    static constexpr double kMinSpreadAdvance = 0.001;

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
    // Whether the piece of a spread video at `position` is its last: it
    // reaches the end (within the slack), or the next would not move on.
    static bool isLastSpreadPiece(double position, double piece, double advance, double end);

    static void clipWindow(const JwReplaceableAssetInfo& file, double mediaDuration, double& start,
                           double& end);
};

} // namespace Core
} // namespace Orvane
