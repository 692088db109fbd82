#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/internal/QZEditLink.h"
#include "postprocess/QZGeometry.h"

namespace QZEdit {
class QZJWComposite;
} // namespace QZEdit

class QZAudioTrack;
class QZComposite;
class QZMediaTrack;
class QZStickerTrack;
class QZTextTrack;
class QZTrack;
class QZTrackGroup;

// The composite operations that the edit manager (for the main composite)
// and QZComposite (for a sub-composite) share, for the host layer's own
// classes. Each takes the caller's Use and the composite it looked up under
// it; a null composite answers the neutral value (null, nullopt, 0, fps 1)
// and changes nothing. Results are wrapped on `link`.
struct QZCompositeOperations {
    using Composite = QZEdit::QZJWComposite*;
    using Link = std::shared_ptr<QZEditLink>;

    static int width(Composite composite);
    static int height(Composite composite);
    static int fps(Composite composite);
    static int64_t frames(Composite composite);
    static double duration(Composite composite);
    static double contentMaxTime(Composite composite, bool withoutAudio);
    static void setDurationInFrame(Composite composite, int64_t frames);
    static void setDuration(Composite composite, double seconds);

    static std::shared_ptr<QZTrackGroup> group(const Link& link, Composite composite,
                                               const std::string& groupId);
    static std::shared_ptr<QZTrackGroup> insertNewGroupAt(const Link& link, Composite composite, int index);
    static void deleteGroup(Composite composite, const std::string& groupId);
    static void moveGroup(Composite composite, const std::string& groupId, int index);
    static std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> groups(const Link& link,
                                                                            Composite composite);

    static std::shared_ptr<QZMediaTrack> createMediaTrack(const Link& link, Composite composite,
                                                          const std::string& path);
    // `shown` is looked up under the same Use.
    static std::shared_ptr<QZMediaTrack>
    createMediaTrackWithComposite(const Link& link, const QZEditLink::Use& use, Composite composite,
                                  const std::shared_ptr<QZComposite>& shown);
    static std::shared_ptr<QZStickerTrack> createStickerTrack(const Link& link, Composite composite,
                                                              const std::string& path, double seconds);
    static std::shared_ptr<QZTextTrack> createTextTrack(const Link& link, Composite composite,
                                                        double seconds);
    static std::shared_ptr<QZAudioTrack> createAudioTrack(const Link& link, Composite composite,
                                                          const std::string& path);
    static void deleteTrack(Composite composite, const std::string& trackId);
    static std::shared_ptr<QZTrack> cloneTrack(const Link& link, Composite composite,
                                               const std::string& trackId);
    static std::shared_ptr<QZTrack> hitPoint(const Link& link, Composite composite, const QZPoint& point);
    static std::shared_ptr<QZTrack> hitPoint(const Link& link, Composite composite, const QZPoint& point,
                                             unsigned int type);

    // `seconds` snapped down to a frame at `fps`: false when the time is no
    // finite number or the frame index leaves 64 bits.
    static bool snapToFrame(double seconds, int fps, double& snapped);
};
