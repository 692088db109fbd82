/*
 * Finds runs of neighbouring videos among a template's user media and works out which seconds of a
 * medium play. findVideoRuns builds the runs with isVideoFile, and runCovers then reads them to
 * tell whether a group of files stays inside one run. The functions share no state, so equal input
 * gives equal answers.
 */
#include "template/DynamicMediaRules.h"

#include <algorithm>
#include <cctype>

namespace Orvane {
namespace Core {

bool DynamicMediaRules::isVideoFile(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kVideoExtensions[] = {"mp4", "mov", "m4a", "m4v", "avi", "mkv"};
    for (const char* known : kVideoExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

std::vector<DynamicMediaRules::VideoRun>
DynamicMediaRules::findVideoRuns(const std::vector<JwReplaceableAssetInfo>& files) {
    std::vector<VideoRun> runs;
    bool inRun = false;
    for (size_t i = 0; i < files.size(); ++i) {
        if (isVideoFile(files[i].path)) {
            if (inRun) {
                runs.back().second = i;
            } else {
                runs.emplace_back(i, i);
                inRun = true;
            }
        } else {
            // Closes the run, so the next video opens a new one: video, video, image, video gives
            // (0, 1) and (3, 3).
            inRun = false;
        }
    }
    return runs;
}

bool DynamicMediaRules::runCovers(const std::vector<VideoRun>& runs, size_t index, size_t count) {
    for (const VideoRun& run : runs) {
        if (index >= run.first && index <= run.second) {
            // Without the count == 0 case, index 0 would wrap to the largest size_t and answer
            // false.
            return count == 0 || index + count - 1 <= run.second;
        }
    }
    return false;
}

bool DynamicMediaRules::isLastSpreadPiece(double position, double piece, double advance, double end) {
    // With end 10 and piece 4, position 6 reaches 10 > 9.8 and is last; position 5.7 reaches only
    // 9.7.
    return position + piece > end - kSpreadEndSlack || advance < kMinSpreadAdvance;
}

void DynamicMediaRules::clipWindow(const JwReplaceableAssetInfo& file, double mediaDuration, double& start,
                                   double& end) {
    start = 0.0;
    end = mediaDuration;
    if (!file.clipEnabled()) {
        return;
    }
    start = file.clipStart < 0.0 ? 0.0 : file.clipStart;
    end = file.clipEnd < 0.0 ? mediaDuration : file.clipEnd;
    // With a duration of 10, a clip from 2 to 15 becomes 2 to 10.
    if (mediaDuration > 0.0) {
        start = std::min(start, mediaDuration);
        end = std::min(end, mediaDuration);
    }
}

} // namespace Core
} // namespace Orvane
