#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/QZRenderTrack.h"
#include "host/QZTextAnimationDelegate.h"

namespace QZEdit {
class QZJWTextTrack;
} // namespace QZEdit

// The host's handle on a text track: its content and typography, a text
// style package, a bubble package and text animations. Text tracks take no filters,
// animations, video effects or generic effects; track animations work.
// Once the track is gone getters answer 0 or nullopt, except strokeStyle,
// whose neutral value is 1 (fill over stroke), the engine's default.
class QZTextTrack : public QZRenderTrack, public QZTextAnimationDelegate {
public:
    // Refused: a wrapper is made only from an engine track. Logs
    // "QZTextTrack init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZTextTrack> create();

    std::optional<std::string> content() const;
    void setContent(const std::string& content);
    // Path of a font file; one that cannot be read draws with the default
    // font, one holding a NUL byte is refused.
    std::optional<std::string> fontFile() const;
    void setFontFile(const std::string& path);
    // A font size above 0 and a stroke width from 0 are held to 4096 and
    // 1024 with a log line; others (not finite, negative, a size of 0)
    // change nothing.
    float fontSize() const;
    void setFontSize(float size);
    float strokeWidth() const;
    void setStrokeWidth(float width);
    // Letter spacing in thousandths of the font size.
    int tracking() const;
    void setTracking(int tracking);
    // 0 stroke over fill, 1 fill over stroke. Here and below, a value the
    // list does not name changes nothing (logged).
    unsigned int strokeStyle() const;
    void setStrokeStyle(unsigned int style);
    // 0 horizontal, 1 vertical.
    unsigned int direction() const;
    void setDirection(unsigned int direction);
    // 0 left, 1 right, 2 centre.
    unsigned int alignment() const;
    void setAlignment(unsigned int alignment);
    // Opaque colours, channels in 0 to 1.
    void setFillColorRed(double red, double green, double blue);
    void setStrokeColorRed(double red, double green, double blue);

    // A text style package folder: its colours and stroke replace the
    // track's. False for a path that is no text style.
    bool setTextStyle(const std::string& path);
    // White fill and stroke, no stroke width, fill over stroke, no style.
    void resetTextStyle();
    std::optional<std::string> styleResourcePath() const;
    // A text bubble package folder; false for a path that is no bubble.
    bool setBubble(const std::string& path);
    void removeBubble();
    std::optional<std::string> bubbleResourcePath() const;

    // QZTextAnimationDelegate
    std::shared_ptr<QZTextAnimationEffect> addTextAnimation(const std::string& path, int index) override;
    void removeTextAnimation(const std::string& effectId) override;
    std::optional<std::vector<std::shared_ptr<QZTextAnimationEffect>>> getTextAnimations() const override;

protected:
    friend class QZTrack;
    using QZRenderTrack::QZRenderTrack;

private:
    QZEdit::QZJWTextTrack* getTextTrack(const QZEditLink::Use& use) const;
};
