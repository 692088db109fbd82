#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QZTextAnimationEffect;

// The ordered list of a text track's text animations, each built from a
// text animation package folder.
class QZTextAnimationDelegate {
public:
    virtual ~QZTextAnimationDelegate() = default;

    // An animation as long as its package, at list position `index` (a
    // negative index or one beyond the list appends); null for a path that
    // is no text animation or a gone track.
    virtual std::shared_ptr<QZTextAnimationEffect> addTextAnimation(const std::string& path, int index) = 0;
    // An id no animation has changes nothing.
    virtual void removeTextAnimation(const std::string& effectId) = 0;
    // The animations in order; nullopt once the track is gone.
    virtual std::optional<std::vector<std::shared_ptr<QZTextAnimationEffect>>> getTextAnimations() const = 0;
};
